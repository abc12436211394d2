#include "web/CgiResponseParser.h"
#include "web/CgiWebServer.h"
#include "web/HttpRequestParser.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

Q_DECLARE_METATYPE(CCgiResponseParser::Kind)

namespace {

struct CReply
{
    int nStatus = 0;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
    QByteArray raw;
};

CReply Ask(int port, const QByteArray &request)
{
    QTcpSocket socket;
    QByteArray all;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { all += socket.readAll(); });
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(request);
    closed.wait(60000);
    all += socket.readAll();
    CReply r;
    r.raw = all;
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (end < 0)
        return r;
    QList<QByteArray> lines = all.left(end).split('\n');
    const QList<QByteArray> first = lines.takeFirst().trimmed().split(' ');
    r.nStatus = first.size() > 1 ? first[1].toInt() : 0;
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        r.headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
    }
    r.body = all.mid(end + 4);
    return r;
}

// The Host and Cookie header fields of the server's own window, or of a stranger's.
QByteArray g_baOwner;

QByteArray Get(const QByteArray &target, const QByteArray &fields = g_baOwner)
{
    return "GET " + target + " HTTP/1.1\r\n" + fields + "\r\n";
}

QByteArray Post(const QByteArray &target, const QByteArray &type, const QByteArray &body,
                const QByteArray &fields = g_baOwner)
{
    return "POST " + target + " HTTP/1.1\r\n" + fields + "Content-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray OwnerFields(const CCgiWebServer &server)
{
    return "Host: 127.0.0.1:" + QByteArray::number(server.Port()) + "\r\nCookie: " + server.Access().CookieName() + '='
        + server.Access().Secret() + "\r\n";
}

// AddressSanitizer keeps freed blocks in a quarantine (256 MB by default) before it reuses
// them, so under it what the server read and let go still counts as resident. The bounds
// below are on what the server holds; under ASan they allow the quarantine on top, which
// still fails a server that holds what it is sent (a gigabyte in the largest case).
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kQuarantineMb = 256 + 32;
#else
constexpr qint64 kQuarantineMb = 0;
#endif

// This process's resident memory in kB (VmRSS), sampled while an attack runs, with the
// longest pause of the event loop meanwhile: the IDE's own work runs on that loop.
class CMemoryWatch
{
public:
    CMemoryWatch()
    {
        m_nBase = Rss();
        m_nMax = m_nBase;
        m_clock.start();
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_nMax = std::max(m_nMax, Rss());
            m_nLongestGapMs = std::max(m_nLongestGapMs, m_clock.restart());
        });
        m_timer.start();
    }
    static qint64 Rss()
    {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        return 0;
    }
    qint64 GrowthMb() const { return (m_nMax - m_nBase) / 1024; }
    qint64 LongestGapMs() const { return m_nLongestGapMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_nBase = 0;
    qint64 m_nMax = 0;
    qint64 m_nLongestGapMs = 0;
};

int OpenDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size()); }

// A client in a process of its own (so its buffers are not counted as ours): opens
// `connections` connections, sends `head` on each, then up to `flood` more bytes on each
// for at most `seconds`, then reads each answer's status line. It prints the statuses
// ("none" for no answer), one per line, then "sent N".
const char kClient[] = R"perl(use strict; use IO::Socket::INET; $SIG{PIPE} = "IGNORE"; use IO::Select; use Time::HiRes qw(time sleep);
my ($port, $n, $head, $flood, $seconds) = @ARGV; $head =~ s/\\r\\n/\r\n/g;
my @s;
for (1 .. $n) { my $s = IO::Socket::INET->new(PeerAddr => "127.0.0.1:$port", Timeout => 3) or last; $s->autoflush(1);
  syswrite($s, $head); $s->blocking(0); push @s, $s }
my $chunk = 'x' x 1048576; my %sent; my $total = 0; my $end = time + $seconds;
while (time < $end) {
  my @want = grep { ($sent{$_} // 0) < $flood } @s; last unless @want;
  for my $s (IO::Select->new(@want)->can_write(0.05)) { my $k = syswrite($s, $chunk);
    if (defined $k && $k > 0) { $sent{$s} += $k; $total += $k } elsif (!defined $k && !$!{EAGAIN}) { $sent{$s} = $flood } }
}
sleep($end - time) if $end > time;
for my $s (@s) { my $got = ''; my $until = time + 15; $s->blocking(0);
  while (time < $until && $got !~ /\n/) { if (IO::Select->new($s)->can_read(0.1)) { my $k = sysread($s, $got, 4096, length $got); last unless $k } }
  print $got =~ m{^HTTP/1\.\d (\d+)} ? "$1\n" : "none\n" }
print "sent $total\n";
)perl";

struct CClientRun
{
    QStringList statuses;
    qint64 nSent = 0;
};

class CClient
{
public:
    CClient(const QString &perl, const QString &script, int port, int connections, const QByteArray &head,
            qint64 flood, double seconds)
    {
        QByteArray escaped = head;
        escaped.replace("\r\n", "\\r\\n");
        m_process.start(perl, {script, QString::number(port), QString::number(connections), QString::fromLatin1(escaped),
                               QString::number(flood), QString::number(seconds)});
    }
    // Waits with the event loop running, so that the server keeps serving.
    CClientRun Result(int timeoutMs = 90000)
    {
        QElapsedTimer t;
        t.start();
        while (m_process.state() != QProcess::NotRunning && t.elapsed() < timeoutMs)
            QTest::qWait(20);
        CClientRun run;
        for (const QByteArray &line : m_process.readAllStandardOutput().split('\n')) {
            if (line.startsWith("sent "))
                run.nSent = line.mid(5).toLongLong();
            else if (!line.isEmpty())
                run.statuses << QString::fromLatin1(line);
        }
        return run;
    }
    ~CClient()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    QProcess m_process;
};

} // namespace

class TestCgiWebServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void formPostsToItself();
    void environmentOfARequest();
    void redirects_data();
    void redirects();
    void multipartUpload();
    void staticFileBesideTheScript();
    void dyingScriptIsLogged();
    void scriptWithoutHeader();
    void hangingScriptIsStopped();
    void nothingOutsideTheFolder_data();
    void nothingOutsideTheFolder();
    void badRequests_data();
    void badRequests();
    void listensOnLoopbackOnly();
    void editedScriptRunsOnReload();
    void interpreterMissing();
    void responseParser_data();
    void responseParser();
    void requestInPieces();
    void strangersAreRefused_data();
    void strangersAreRefused();
    void secretOfTheFirstUrl();
    void anotherLocalUserIsRefused();
    void dotNamesNeverServed_data();
    void dotNamesNeverServed();
    void relativeRedirectOfCgiPm();
    void bodyLimits();
    void bigBodiesAreNotHeld();
    void nothingReadAheadOfAScript();
    void filesAreStreamed();
    void connectionLimitSparesTheIde();
    void scriptsAtOnce();
    void slowHeadTimesOut();

private:
    QString Write(const QString &name, const QByteArray &text);
    QString MarkerScript();
    bool MarkerWritten() const { return QFile::exists(m_outer.filePath(QStringLiteral("marker"))); }
    QString ClientScript();

    QTemporaryDir m_outer;
    QString m_strRoot;
    QString m_strPerl;
    std::unique_ptr<CCgiWebServer> m_upServer;
    QStringList m_log;
};

void TestCgiWebServer::initTestCase()
{
    QVERIFY(m_outer.isValid());
    m_strPerl = QStandardPaths::findExecutable(QStringLiteral("perl"));
    QVERIFY(!m_strPerl.isEmpty());
    m_strRoot = m_outer.filePath(QStringLiteral("site root"));
    QDir().mkpath(m_strRoot);
    QFile secret(m_outer.filePath(QStringLiteral("secret.txt")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("not for the browser\n");
}

void TestCgiWebServer::init()
{
    m_log.clear();
    m_upServer = std::make_unique<CCgiWebServer>(m_strRoot, m_strPerl);
    connect(m_upServer.get(), &CCgiWebServer::RequestLogged, this, [this](const QString &e) { m_log << e; });
    QString reason;
    QVERIFY2(m_upServer->Start(&reason), qPrintable(reason));
    g_baOwner = OwnerFields(*m_upServer);
}

void TestCgiWebServer::cleanup() { m_upServer.reset(); }

QString TestCgiWebServer::Write(const QString &name, const QByteArray &text)
{
    QString path = QDir(m_strRoot).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
    return path;
}

void TestCgiWebServer::formPostsToItself()
{
    Write(QStringLiteral("form.pl"), R"(use CGI; my $q = CGI->new; print $q->header;
print "<form method='post' action='", $q->url(-absolute => 1), "'><input name='name'></form>\n";
print "Hello ", scalar $q->param('name'), "\n" if defined $q->param('name');
)");
    CReply page = Ask(m_upServer->Port(), Get("/form.pl"));
    QCOMPARE(page.nStatus, 200);
    QVERIFY2(page.body.contains("action='/form.pl'"), page.raw.constData());
    QVERIFY(!page.body.contains("Hello"));
    CReply posted = Ask(m_upServer->Port(), Post("/form.pl", "application/x-www-form-urlencoded", "name=Alice+B"));
    QCOMPARE(posted.nStatus, 200);
    QVERIFY2(posted.body.contains("Hello Alice B\n"), posted.raw.constData());
    QVERIFY(posted.headers.value("content-type").startsWith("text/html"));
    QVERIFY2(m_log.last().startsWith("POST /form.pl -> 200, exit code 0"), qPrintable(m_log.last()));
}

void TestCgiWebServer::environmentOfARequest()
{
    Write(QStringLiteral("bin/env.cgi"), "print \"Content-Type: text/plain\\n\\n\"; print \"$_=$ENV{$_}\\n\" for sort keys %ENV;\n");
    CReply r = Ask(m_upServer->Port(), "GET /bin/env.cgi/more/path?a=1&b=%20 HTTP/1.1\r\nHost: 127.0.0.1:"
                                           + QByteArray::number(m_upServer->Port()) + "\r\nCookie: id=7; "
                                           + m_upServer->Access().CookieName() + '=' + m_upServer->Access().Secret()
                                           + "\r\nProxy: http://evil:1\r\n\r\n");
    QCOMPARE(r.nStatus, 200);
    const QByteArray port = QByteArray::number(m_upServer->Port());
    for (const QByteArray &line :
         {QByteArray("REQUEST_METHOD=GET"), QByteArray("QUERY_STRING=a=1&b=%20"), QByteArray("PATH_INFO=/more/path"),
          "PATH_TRANSLATED=" + m_strRoot.toUtf8() + "/more/path", QByteArray("SCRIPT_NAME=/bin/env.cgi"),
          "SCRIPT_FILENAME=" + m_strRoot.toUtf8() + "/bin/env.cgi", "SERVER_PORT=" + port,
          "HTTP_HOST=127.0.0.1:" + port, QByteArray("HTTP_COOKIE=id=7"),
          QByteArray("REQUEST_URI=/bin/env.cgi/more/path?a=1&b=%20"), QByteArray("GATEWAY_INTERFACE=CGI/1.1"),
          "DOCUMENT_ROOT=" + m_strRoot.toUtf8(), QByteArray("SERVER_NAME=localhost"),
          QByteArray("REMOTE_ADDR=127.0.0.1"), QByteArray("SERVER_PROTOCOL=HTTP/1.1")})
        QVERIFY2(r.body.contains(line + '\n'), qPrintable(QString::fromUtf8(line + "\n---\n" + r.body)));
    QVERIFY(!r.body.contains("HTTP_PROXY="));
    QVERIFY(!r.body.contains("CONTENT_LENGTH="));
    // The server's own secret never reaches a script.
    QVERIFY(!r.body.contains(m_upServer->Access().Secret()));
}

void TestCgiWebServer::redirects_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("local redirect followed on the server")
        << QByteArray("print \"Location: /target.pl?from=redirect\\n\\n\";") << 200 << QByteArray()
        << QByteArray("target GET from=redirect");
    QTest::newRow("client redirect sent to the browser")
        << QByteArray("print \"Location: http://example.org/next\\n\\n\";") << 302
        << QByteArray("http://example.org/next") << QByteArray();
    QTest::newRow("client redirect with its own status")
        << QByteArray("print \"Status: 301 Moved\\nLocation: /target.pl\\n\\n\";") << 301 << QByteArray("/target.pl")
        << QByteArray();
    QTest::newRow("status and extra header passed on")
        << QByteArray("print \"Status: 404 Nothing here\\nX-Extra: yes\\nContent-Type: text/plain\\n\\ngone\";") << 404
        << QByteArray() << QByteArray("gone");
}

void TestCgiWebServer::redirects()
{
    QFETCH(QByteArray, script);
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, body);
    Write(QStringLiteral("target.pl"), "print \"Content-Type: text/plain\\n\\ntarget $ENV{REQUEST_METHOD} $ENV{QUERY_STRING}\";\n");
    Write(QStringLiteral("redirect.pl"), script);
    CReply r = Ask(m_upServer->Port(), Post("/redirect.pl", "application/x-www-form-urlencoded", "x=1"));
    QCOMPARE(r.nStatus, status);
    QCOMPARE(r.headers.value("location"), location);
    QCOMPARE(r.body, body);
    if (status == 404)
        QCOMPARE(r.headers.value("x-extra"), QByteArray("yes"));
    if (location.isEmpty() && status == 200)
        QVERIFY2(m_log.first().contains("POST /redirect.pl -> local redirect to /target.pl?from=redirect"),
                 qPrintable(m_log.join('\n')));
}

void TestCgiWebServer::multipartUpload()
{
    Write(QStringLiteral("upload.pl"), R"(use CGI; use Digest::MD5 qw(md5_hex); my $q = CGI->new;
my $fh = $q->upload('file'); local $/; my $data = <$fh>;
print $q->header('text/plain'), "name=", scalar $q->param('file'), " size=", length($data), " md5=", md5_hex($data),
  " note=", scalar $q->param('note'), "\n";
)");
    QByteArray data;
    for (int i = 0; i < 70000; ++i)
        data += char(i * 7 % 256);
    const QByteArray boundary = "----KestrelBoundary42";
    QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi there\r\n--"
        + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"blob.bin\"\r\n"
                     "Content-Type: application/octet-stream\r\n\r\n"
        + data + "\r\n--" + boundary + "--\r\n";
    CReply r = Ask(m_upServer->Port(), Post("/upload.pl", "multipart/form-data; boundary=" + boundary, body));
    QCOMPARE(r.nStatus, 200);
    const QByteArray md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    QCOMPARE(r.body, "name=blob.bin size=70000 md5=" + md5 + " note=hi there\n");
}

void TestCgiWebServer::staticFileBesideTheScript()
{
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    Write(QStringLiteral("images/dot.png"), png);
    CReply r = Ask(m_upServer->Port(), Get("/images/dot.png"));
    QCOMPARE(r.nStatus, 200);
    QCOMPARE(r.headers.value("content-type"), QByteArray("image/png"));
    QCOMPARE(r.body, png);
    CReply missing = Ask(m_upServer->Port(), Get("/images/none.png"));
    QCOMPARE(missing.nStatus, 404);
    CReply listing = Ask(m_upServer->Port(), Get("/images/"));
    QCOMPARE(listing.nStatus, 200);
    QVERIFY(listing.body.contains("href=\"dot.png\""));
}

void TestCgiWebServer::dyingScriptIsLogged()
{
    Write(QStringLiteral("dies.pl"), "warn \"about to fail\\n\"; die \"broken here\\n\";\n");
    CReply r = Ask(m_upServer->Port(), Get("/dies.pl"));
    QCOMPARE(r.nStatus, 500);
    QVERIFY2(r.body.contains("The script failed (exit code 255)"), r.body.constData());
    QVERIFY(!m_log.isEmpty());
    QVERIFY2(m_log.last().startsWith("GET /dies.pl -> 500, exit code 255, "), qPrintable(m_log.last()));
    QVERIFY(m_log.last().contains("about to fail\nbroken here"));
}

void TestCgiWebServer::scriptWithoutHeader()
{
    Write(QStringLiteral("noheader.pl"), "print \"just <text>\\n\";\n");
    CReply r = Ask(m_upServer->Port(), Get("/noheader.pl"));
    QCOMPARE(r.nStatus, 500);
    QVERIFY2(r.body.contains("no valid CGI header block"), r.body.constData());
    QVERIFY(r.body.contains("just &lt;text&gt;"));
}

void TestCgiWebServer::hangingScriptIsStopped()
{
    m_upServer->SetScriptLimit(700);
    Write(QStringLiteral("hangs.pl"), "$| = 1; print \"Content-Type: text/plain\\n\\nstarted\"; "
                                      "if (fork() == 0) { sleep 120; exit } sleep 120;\n");
    CReply r = Ask(m_upServer->Port(), Get("/hangs.pl"));
    QCOMPARE(r.nStatus, 504);
    QVERIFY2(r.body.contains("The script ran longer than 0.7 s and was stopped."), r.body.constData());
    QVERIFY(m_log.last().contains("stopped after 0.7 s"));
}

void TestCgiWebServer::nothingOutsideTheFolder_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("../") << QByteArray("/../secret.txt");
    QTest::newRow("encoded dots") << QByteArray("/%2e%2e/secret.txt");
    QTest::newRow("encoded slash") << QByteArray("/images/..%2F..%2Fsecret.txt");
    QTest::newRow("dots after a folder") << QByteArray("/images/../../secret.txt");
    QTest::newRow("symbolic link out") << QByteArray("/outside.txt");
    QTest::newRow("symbolic link to a folder out") << QByteArray("/up/secret.txt");
}

void TestCgiWebServer::nothingOutsideTheFolder()
{
    QFETCH(QByteArray, target);
    QDir().mkpath(QDir(m_strRoot).filePath(QStringLiteral("images")));
    QFile::link(m_outer.filePath(QStringLiteral("secret.txt")), QDir(m_strRoot).filePath(QStringLiteral("outside.txt")));
    QFile::link(m_outer.path(), QDir(m_strRoot).filePath(QStringLiteral("up")));
    CReply r = Ask(m_upServer->Port(), Get(target));
    QCOMPARE(r.nStatus, 403);
    QVERIFY(!r.raw.contains("not for the browser"));
}

void TestCgiWebServer::badRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("not HTTP") << QByteArray("hello there\r\n\r\n") << 400;
    QTest::newRow("relative target") << QByteArray("GET secret.txt HTTP/1.1\r\nOWNER\r\n") << 400;
    QTest::newRow("HTTP/2 request line") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505;
    QTest::newRow("chunked body") << QByteArray("POST /x.pl HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << 501;
    QTest::newRow("bad length") << QByteArray("POST /x.pl HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400;
    QTest::newRow("static file posted to") << Post("/images/dot.png", "text/plain", "x", "OWNER") << 405;
}

void TestCgiWebServer::badRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    CReply r = Ask(m_upServer->Port(), request.replace("OWNER", g_baOwner));
    QCOMPARE(r.nStatus, status);
}

void TestCgiWebServer::listensOnLoopbackOnly()
{
    QHostAddress other;
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol)
            other = a;
    if (other.isNull())
        QSKIP("This machine has no address but loopback to try.");
    QTcpSocket socket;
    socket.connectToHost(other, m_upServer->Port());
    QVERIFY(!socket.waitForConnected(3000));
    QCOMPARE(Ask(m_upServer->Port(), Get("/images/dot.png")).nStatus, 200);
}

void TestCgiWebServer::editedScriptRunsOnReload()
{
    Write(QStringLiteral("edit.pl"), "print \"Content-Type: text/plain\\n\\nfirst\";");
    QCOMPARE(Ask(m_upServer->Port(), Get("/edit.pl")).body, QByteArray("first"));
    Write(QStringLiteral("edit.pl"), "print \"Content-Type: text/plain\\n\\nsecond\";");
    QCOMPARE(Ask(m_upServer->Port(), Get("/edit.pl")).body, QByteArray("second"));
}

void TestCgiWebServer::interpreterMissing()
{
    Write(QStringLiteral("any.pl"), "print \"Content-Type: text/plain\\n\\nx\";");
    CCgiWebServer server(m_strRoot, m_outer.filePath(QStringLiteral("no such perl")));
    QStringList log;
    connect(&server, &CCgiWebServer::RequestLogged, this, [&log](const QString &e) { log << e; });
    QVERIFY(server.Start());
    CReply r = Ask(server.Port(), Get("/any.pl", OwnerFields(server)));
    QCOMPARE(r.nStatus, 500);
    QVERIFY2(r.body.contains("no such perl"), r.body.constData());
    QVERIFY2(!log.isEmpty() && log.last().contains("GET /any.pl -> 500, not started"), qPrintable(log.join('\n')));
}

void TestCgiWebServer::responseParser_data()
{
    using K = CCgiResponseParser::Kind;
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<K>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("LF line ends") << QByteArray("Content-Type: text/plain\n\nbody\n") << K::Document << 200
                                  << QByteArray("body\n");
    QTest::newRow("CR LF line ends, blank line kept in the body")
        << QByteArray("Content-type: text/html\r\n\r\n\r\nx") << K::Document << 200 << QByteArray("\r\nx");
    QTest::newRow("status with reason") << QByteArray("Status: 418 Teapot\nContent-Type: text/plain\n\n") << K::Document
                                        << 418 << QByteArray();
    QTest::newRow("local redirect") << QByteArray("Location: /a.pl\n\n") << K::LocalRedirect << 200 << QByteArray();
    QTest::newRow("client redirect") << QByteArray("Location: https://x.org/\n\n") << K::ClientRedirect << 302
                                     << QByteArray();
    QTest::newRow("nothing printed") << QByteArray() << K::Invalid << 200 << QByteArray();
    QTest::newRow("no blank line") << QByteArray("Content-Type: text/plain\nhello") << K::Invalid << 200 << QByteArray();
    QTest::newRow("text before a header") << QByteArray("hello\nContent-Type: text/plain\n\n") << K::Invalid << 200
                                          << QByteArray();
    QTest::newRow("no content type") << QByteArray("X-A: b\n\nbody") << K::Invalid << 200 << QByteArray();
    QTest::newRow("status not three digits") << QByteArray("Status: 20\nContent-Type: text/plain\n\n") << K::Invalid
                                             << 200 << QByteArray();
    QTest::newRow("relative location") << QByteArray("Location: other.pl?done=1\n\n") << K::ClientRedirect << 302
                                       << QByteArray();
    QTest::newRow("relative location with its status")
        << QByteArray("Status: 303 See Other\nLocation: ../app.pl\n\n") << K::ClientRedirect << 303 << QByteArray();
}

void TestCgiWebServer::responseParser()
{
    QFETCH(QByteArray, output);
    QFETCH(CCgiResponseParser::Kind, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    CCgiResponseParser r = CCgiResponseParser::Parse(output);
    QCOMPARE(r.m_kind, kind);
    if (kind == CCgiResponseParser::Kind::Invalid) {
        QVERIFY(!r.m_strError.isEmpty());
        return;
    }
    QCOMPARE(r.m_nStatus, status);
    QCOMPARE(r.m_baBody, body);
    QCOMPARE(r.m_bRelativeLocation, QByteArray(QTest::currentDataTag()).startsWith("relative"));
}

void TestCgiWebServer::requestInPieces()
{
    const QByteArray request = "POST /a.pl?x=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nabcdeEXTRA";
    CHttpRequestParser parser;
    for (int i = 0; i < request.size() - 6; ++i)
        QCOMPARE(parser.Feed(request.mid(i, 1)), CHttpRequestParser::State::Incomplete);
    QCOMPARE(parser.Feed(request.right(6)), CHttpRequestParser::State::Complete);
    QCOMPARE(parser.m_baMethod, QByteArray("POST"));
    QCOMPARE(parser.m_baTarget, QByteArray("/a.pl?x=1"));
    QCOMPARE(parser.Header("host"), QByteArray("h"));
    QCOMPARE(parser.m_baBody, QByteArray("abcde"));
}


QString TestCgiWebServer::MarkerScript()
{
    // A script that leaves a trace outside the folder: if the file exists, it ran.
    QFile::remove(m_outer.filePath(QStringLiteral("marker")));
    Write(QStringLiteral("marker.pl"), "open my $f, '>>', '" + m_outer.filePath(QStringLiteral("marker")).toUtf8()
                                           + "' or die; print $f \"ran\\n\"; print \"Content-Type: text/plain\\n\\nran\";\n");
    return QStringLiteral("/marker.pl");
}

QString TestCgiWebServer::ClientScript()
{
    const QString path = m_outer.filePath(QStringLiteral("client.pl"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(kClient);
    return path;
}

void TestCgiWebServer::strangersAreRefused_data()
{
    // PORT and KEY stand for the server's port and secret.
    QTest::addColumn<QByteArray>("fields");
    const QByteArray host = "Host: 127.0.0.1:PORT\r\n";
    const QByteArray cookie = "Cookie: kestrel-PORT=KEY\r\n";
    QTest::newRow("no secret") << host;
    QTest::newRow("another cookie") << host + "Cookie: session=KEY\r\n";
    QTest::newRow("wrong secret of the same length") << host + "Cookie: kestrel-PORT=WRONG\r\n";
    QTest::newRow("secret of another port") << host + "Cookie: kestrel-1=KEY\r\n";
    QTest::newRow("no Host") << cookie;
    QTest::newRow("Host without the port") << "Host: 127.0.0.1\r\n" + cookie;
    QTest::newRow("rebound host name") << "Host: evil.example:PORT\r\n" + cookie;
    QTest::newRow("two Host fields") << host + "Host: evil.example\r\n" + cookie;
    QTest::newRow("Origin of another site") << host + cookie + "Origin: http://evil.example\r\n";
    QTest::newRow("Origin of another port") << host + cookie + "Origin: http://127.0.0.1:1\r\n";
    QTest::newRow("Origin of a sandboxed page") << host + cookie + "Origin: null\r\n";
    QTest::newRow("Origin of a sandboxed page, same-origin") << host + cookie + "Origin: null\r\nSec-Fetch-Site: same-origin\r\n";
    QTest::newRow("cross-site fetch") << host + cookie + "Sec-Fetch-Site: cross-site\r\n";
    QTest::newRow("same-site fetch from another port") << host + cookie + "Sec-Fetch-Site: same-site\r\n";
    QTest::newRow("DNS rebinding with a form") << QByteArray("Host: evil.example\r\nOrigin: http://evil.example\r\n");
}

void TestCgiWebServer::strangersAreRefused()
{
    QFETCH(QByteArray, fields);
    const QByteArray port = QByteArray::number(m_upServer->Port());
    QByteArray wrong = m_upServer->Access().Secret();
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    fields.replace("PORT", port).replace("WRONG", wrong).replace("KEY", m_upServer->Access().Secret());
    const QString script = MarkerScript();
    const QString privatePath = Write(QStringLiteral("private.txt"), "owner's eyes only\n");
    QFile::setPermissions(privatePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const QByteArray &request :
         {Get(script.toUtf8() + "?a=1", fields), Post(script.toUtf8(), "application/x-www-form-urlencoded", "a=1", fields),
          Get("/private.txt", fields), Get("/", fields)}) {
        CReply r = Ask(m_upServer->Port(), request);
        QVERIFY2(r.nStatus == 403, r.raw.constData());
        QVERIFY(!r.raw.contains("owner's eyes only"));
        QVERIFY(!r.raw.contains("private.txt"));
        QVERIFY(!r.headers.contains("set-cookie"));
    }
    QVERIFY2(!MarkerWritten(), "a stranger's request ran the script");
    QVERIFY2(m_log.last().contains("-> 403, refused"), qPrintable(m_log.last()));
    // The owner's window, with the same request, gets in.
    QCOMPARE(Ask(m_upServer->Port(), Get(script.toUtf8())).nStatus, 200);
    QVERIFY(MarkerWritten());
}

void TestCgiWebServer::secretOfTheFirstUrl()
{
    Write(QStringLiteral("query.pl"), "print \"Content-Type: text/plain\\n\\n$ENV{REQUEST_METHOD} [$ENV{QUERY_STRING}] "
                                      "[$ENV{REQUEST_URI}] [$ENV{HTTP_COOKIE}]\";\n");
    const QString entry = m_upServer->EntryUrlOf(QDir(m_strRoot).filePath(QStringLiteral("query.pl")), "a=1&b=2");
    const QByteArray key = m_upServer->Access().Secret();
    QVERIFY(key.size() >= 32); // 128 bits and more, in hex
    QVERIFY(entry.contains(QString::fromLatin1(key)));
    const QByteArray target = QUrl(entry).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(m_upServer->Port()) + "\r\n";

    // A GET with the secret: the same address without it, and the cookie.
    CReply first = Ask(m_upServer->Port(), Get(target, host));
    QCOMPARE(first.nStatus, 303);
    QCOMPARE(first.headers.value("location"), QByteArray("/query.pl?a=1&b=2"));
    const QByteArray setCookie = first.headers.value("set-cookie");
    QCOMPARE(setCookie, m_upServer->Access().CookieName() + '=' + key + "; Path=/; HttpOnly; SameSite=Strict");
    QVERIFY(m_upServer->Access().CookieName().contains(QByteArray::number(m_upServer->Port())));
    QVERIFY2(!m_log.join('\n').contains(QString::fromLatin1(key)), qPrintable(m_log.join('\n')));
    QVERIFY2(m_log.last().startsWith("GET /query.pl?a=1&b=2 -> 303"), qPrintable(m_log.last()));
    CReply next = Ask(m_upServer->Port(),
                      Get("/query.pl?a=1&b=2", host + "Cookie: theirs=1; " + setCookie.left(setCookie.indexOf(';')) + "\r\n"));
    QCOMPARE(next.body, QByteArray("GET [a=1&b=2] [/query.pl?a=1&b=2] [theirs=1]"));

    // A POST with the secret runs at once, without it in what the script sees. The
    // window's browser sends it as a request no page started.
    CReply posted = Ask(m_upServer->Port(), Post(target, "application/x-www-form-urlencoded", "x=1",
                                                 host + "Origin: null\r\nSec-Fetch-Site: none\r\n"));
    QCOMPARE(posted.nStatus, 200);
    QCOMPARE(posted.body, QByteArray("POST [a=1&b=2] [/query.pl?a=1&b=2] []"));
    QVERIFY(posted.headers.value("set-cookie").startsWith(m_upServer->Access().CookieName() + '=' + key));

    // A wrong secret in the URL is no secret.
    QByteArray wrong = target;
    wrong.replace(key, QByteArray(key.size(), '0'));
    QCOMPARE(Ask(m_upServer->Port(), Get(wrong, host)).nStatus, 403);
    // Two servers, two secrets.
    CCgiWebServer other(m_strRoot, m_strPerl);
    QVERIFY(other.Start());
    QVERIFY(other.Access().Secret() != key);
    QVERIFY(CCgiWebServerAccess::ConstantTimeEquals(key, key));
    QVERIFY(!CCgiWebServerAccess::ConstantTimeEquals(key, key.left(key.size() - 1)));
}

void TestCgiWebServer::anotherLocalUserIsRefused()
{
    const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (::geteuid() != 0 || runuser.isEmpty() || curl.isEmpty())
        QSKIP("needs root, runuser and curl to act as another local user");
    const QString user = QStringLiteral("kestrel-web");
    // Created once; useradd fails while another test holds the account files' lock.
    for (int i = 0; i < 20 && !::getpwnam("kestrel-web"); ++i)
        if (QProcess::execute(QStringLiteral("useradd"),
                              {QStringLiteral("--no-create-home"), QStringLiteral("--shell"), QStringLiteral("/bin/sh"), user})
            != 0)
            QTest::qWait(200);
    QVERIFY(::getpwnam("kestrel-web"));
    const QString script = MarkerScript();
    const QString privatePath = Write(QStringLiteral("private.txt"), "owner's eyes only\n");
    QFile::setPermissions(privatePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Write(QStringLiteral(".ssh/id_ed25519"), "-----BEGIN OPENSSH PRIVATE KEY-----\nnot a real one\n");
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(m_upServer->Port());
    const QStringList paths = {script + QStringLiteral("?name=theirs"), QStringLiteral("/private.txt"),
                               QStringLiteral("/.ssh/id_ed25519"), QStringLiteral("/"),
                               script + QStringLiteral("?kestrel-key=") + QString(64, QLatin1Char('0'))};
    for (const QString &path : paths) {
        for (const QStringList &extra : {QStringList(), QStringList{QStringLiteral("-d"), QStringLiteral("name=theirs")},
                                         QStringList{QStringLiteral("-H"), QStringLiteral("Host: localhost:%1").arg(m_upServer->Port())}}) {
            QProcess as;
            as.start(runuser, QStringList{QStringLiteral("-u"), user, QStringLiteral("--"), curl, QStringLiteral("-s"),
                                          QStringLiteral("-i"), QStringLiteral("--max-time"), QStringLiteral("20")}
                                  + extra + QStringList{base + path});
            QVERIFY(as.waitForStarted());
            while (as.state() != QProcess::NotRunning)
                QTest::qWait(20);
            const QByteArray out = as.readAllStandardOutput();
            QVERIFY2(out.startsWith("HTTP/1.1 403"), qPrintable(path + QLatin1Char('\n') + QString::fromUtf8(out)));
            QVERIFY(!out.contains("owner's eyes only") && !out.contains("PRIVATE KEY") && !out.contains("ran"));
        }
    }
    QVERIFY2(!MarkerWritten(), "another user ran the owner's script");
}

void TestCgiWebServer::dotNamesNeverServed_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("private key") << QByteArray("/.ssh/id_ed25519");
    QTest::newRow("git config") << QByteArray("/.git/config");
    QTest::newRow("env file") << QByteArray("/.env");
    QTest::newRow("htpasswd in a subfolder") << QByteArray("/images/.htpasswd");
    QTest::newRow("encoded dot") << QByteArray("/%2essh/id_ed25519");
    QTest::newRow("dot folder listing") << QByteArray("/.git/");
    QTest::newRow("script in a dot folder") << QByteArray("/.hidden/run.pl");
    QTest::newRow("link to a dot folder") << QByteArray("/keys/id_ed25519");
}

void TestCgiWebServer::dotNamesNeverServed()
{
    QFETCH(QByteArray, target);
    Write(QStringLiteral(".ssh/id_ed25519"), "PRIVATE KEY\n");
    Write(QStringLiteral(".git/config"), "PRIVATE [core]\n");
    Write(QStringLiteral(".env"), "PRIVATE=1\n");
    Write(QStringLiteral("images/.htpasswd"), "PRIVATE:x\n");
    Write(QStringLiteral(".hidden/run.pl"), "print \"Content-Type: text/plain\\n\\nPRIVATE\";\n");
    QFile::link(QDir(m_strRoot).filePath(QStringLiteral(".ssh")), QDir(m_strRoot).filePath(QStringLiteral("keys")));
    CReply r = Ask(m_upServer->Port(), Get(target));
    QVERIFY2(r.nStatus == 403, r.raw.constData());
    QVERIFY(!r.raw.contains("PRIVATE"));
    // Nor are they listed.
    CReply listing = Ask(m_upServer->Port(), Get("/"));
    QCOMPARE(listing.nStatus, 200);
    for (const QByteArray name : {".ssh", ".git", ".env", ".hidden"})
        QVERIFY2(!listing.body.contains(name), listing.body.constData());
    QVERIFY(!Ask(m_upServer->Port(), Get("/images/")).body.contains(".htpasswd"));
}

void TestCgiWebServer::relativeRedirectOfCgiPm()
{
    // What a form's script does after its POST: back to itself, relatively, with a cookie.
    Write(QStringLiteral("forms/app.pl"), R"(use CGI; my $q = CGI->new;
if ($q->request_method eq 'POST') {
    my $c = $q->cookie(-name => 'saved', -value => scalar $q->param('name'));
    print $q->redirect(-uri => $q->url(-relative => 1) . '?done=1', -status => '303 See Other', -cookie => $c);
} else { print $q->header('text/plain'), "done=", scalar $q->param('done'), " saved=", $q->cookie('saved') // '', "\n" }
)");
    CReply r = Ask(m_upServer->Port(), Post("/forms/app.pl", "application/x-www-form-urlencoded", "name=Alice"));
    QVERIFY2(r.nStatus == 303, r.raw.constData());
    QVERIFY(r.raw.startsWith("HTTP/1.1 303 See Other\r\n"));
    QCOMPARE(r.headers.value("location"), QByteArray("app.pl?done=1"));
    QVERIFY2(r.headers.value("set-cookie").startsWith("saved=Alice"), r.raw.constData());
    QVERIFY2(m_log.last().contains("POST /forms/app.pl -> 303, relative Location \"app.pl?done=1\""),
             qPrintable(m_log.last()));
    // Where the browser goes next, resolving the address against the page's.
    const QByteArray next =
        QUrl(QStringLiteral("http://127.0.0.1/forms/app.pl")).resolved(QUrl(QString::fromLatin1(r.headers.value("location"))))
            .toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    CReply after = Ask(m_upServer->Port(), Get(next, g_baOwner + "Cookie: saved=Alice\r\n"));
    QCOMPARE(after.body, QByteArray("done=1 saved=Alice\n"));
}

void TestCgiWebServer::bodyLimits()
{
    CCgiWebServer::Limits limits = m_upServer->GetLimits();
    QCOMPARE(limits.nBodyBytes, 32LL * 1024 * 1024);
    QCOMPARE(limits.nAllBodyBytes, 64LL * 1024 * 1024);
    limits.nBodyBytes = 2 * 1024 * 1024;
    limits.nAllBodyBytes = 3 * 1024 * 1024;
    m_upServer->SetLimits(limits);
    Write(QStringLiteral("size.pl"), "binmode STDIN; local $/; my $b = <STDIN>; print \"Content-Type: text/plain\\n\\n\", length $b;");
    const QByteArray head = "POST /size.pl HTTP/1.1\r\n" + g_baOwner + "Content-Length: ";
    // One body beyond its limit: refused as soon as the head says so.
    CReply big = Ask(m_upServer->Port(), head + QByteArray::number(limits.nBodyBytes + 1) + "\r\n\r\n");
    QCOMPARE(big.nStatus, 413);
    // A body of 2 MB being received holds its share; another one of 2 MB goes beyond the
    // server's 3 MB and is refused while the first is held, and taken after.
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, m_upServer->Port());
    QVERIFY(first.waitForConnected(5000));
    first.write(head + "2097152\r\n\r\n" + QByteArray(1000, 'a'));
    QTRY_VERIFY(first.bytesToWrite() == 0);
    QTest::qWait(100);
    CReply second = Ask(m_upServer->Port(), head + "2097152\r\n\r\n" + QByteArray(2097152, 'b'));
    QCOMPARE(second.nStatus, 413);
    QVERIFY(second.body.contains("3 MB"));
    first.write(QByteArray(2097152 - 1000, 'a'));
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += first.readAll()).contains("\r\n\r\n2097152"), 30000);
    CReply third = Ask(m_upServer->Port(), head + "2097152\r\n\r\n" + QByteArray(2097152, 'c'));
    QCOMPARE(third.nStatus, 200);
    QCOMPARE(third.body, QByteArray("2097152"));
}

void TestCgiWebServer::bigBodiesAreNotHeld()
{
    // Four clients each announcing and sending 250 MB: each is refused at its head, and
    // what they go on sending is dropped. Bound: 40 MB of growth here (a body may be 32).
    Write(QStringLiteral("size.pl"), "print \"Content-Type: text/plain\\n\\nok\";");
    const QByteArray head = "POST /size.pl HTTP/1.1\r\n" + g_baOwner + "Content-Length: 262144000\r\n\r\n";
    CMemoryWatch watch;
    CClient client(m_strPerl, ClientScript(), m_upServer->Port(), 4, head, 262144000, 3);
    const CClientRun run = client.Result();
    QCOMPARE(run.statuses, QStringList(4, QStringLiteral("413")));
    QVERIFY2(watch.GrowthMb() < 40 + kQuarantineMb, qPrintable(QStringLiteral("grew by %1 MB").arg(watch.GrowthMb())));
    QVERIFY2(watch.LongestGapMs() < 2000, qPrintable(QStringLiteral("stalled %1 ms").arg(watch.LongestGapMs())));
}

void TestCgiWebServer::nothingReadAheadOfAScript()
{
    // A request for a slow script, then up to 2 GB more on the same connection: the
    // bytes wait in the kernel, not here. Bound: 16 MB of growth.
    Write(QStringLiteral("slow.pl"), "sleep 3; print \"Content-Type: text/plain\\n\\nslow\";");
    CMemoryWatch watch;
    CClient client(m_strPerl, ClientScript(), m_upServer->Port(), 1, Get("/slow.pl"), 2048LL * 1024 * 1024, 2.5);
    const CClientRun run = client.Result();
    QCOMPARE(run.statuses, QStringList{QStringLiteral("200")});
    QVERIFY2(watch.GrowthMb() < 16 + kQuarantineMb, qPrintable(QStringLiteral("grew by %1 MB, %2 MB sent").arg(watch.GrowthMb()).arg(run.nSent >> 20)));
    QVERIFY2(watch.LongestGapMs() < 2000, qPrintable(QStringLiteral("stalled %1 ms").arg(watch.LongestGapMs())));
}

void TestCgiWebServer::filesAreStreamed()
{
    // Two downloads of a 1 GB file by clients that read nothing: the file is sent in
    // pieces as they leave, so growth stays under 16 MB. A file of several pieces
    // arrives whole and unchanged.
    QFile huge(QDir(m_strRoot).filePath(QStringLiteral("huge.bin")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    QVERIFY(huge.resize(1024LL * 1024 * 1024)); // sparse: no disk is used
    huge.close();
    {
        CMemoryWatch watch;
        CClient client(m_strPerl, ClientScript(), m_upServer->Port(), 2, Get("/huge.bin"), 0, 2);
        QTest::qWait(2000);
        QVERIFY2(watch.GrowthMb() < 16 + kQuarantineMb, qPrintable(QStringLiteral("grew by %1 MB").arg(watch.GrowthMb())));
        QVERIFY2(watch.LongestGapMs() < 2000, qPrintable(QStringLiteral("stalled %1 ms").arg(watch.LongestGapMs())));
    }
    QFile::remove(huge.fileName());
    QByteArray data(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    Write(QStringLiteral("pieces.bin"), data);
    CReply r = Ask(m_upServer->Port(), Get("/pieces.bin"));
    QCOMPARE(r.nStatus, 200);
    QCOMPARE(r.headers.value("content-length"), QByteArray::number(data.size()));
    QVERIFY(r.body == data);
    CReply head = Ask(m_upServer->Port(), "HEAD /pieces.bin HTTP/1.1\r\n" + g_baOwner + "\r\n");
    QCOMPARE(head.headers.value("content-length"), QByteArray::number(data.size()));
    QVERIFY(head.body.isEmpty());
}

void TestCgiWebServer::connectionLimitSparesTheIde()
{
    // The default leaves most descriptors to the IDE.
    rlimit rl{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &rl), 0);
    const CCgiWebServer::Limits defaults = CCgiWebServer::DefaultLimits();
    QVERIFY(defaults.nConnections <= 64 && rlim_t(defaults.nConnections) <= rl.rlim_cur / 16);
    QCOMPARE(defaults.nScripts, 8);
    // 300 clients that never finish their request (here with 8 connections at most, and
    // 1.5 s for a head): the server holds 8 descriptors for them, and the IDE can still
    // open files and start programs. Each gets 408 in its turn; the owner's request,
    // made meanwhile, waits its turn and is answered.
    CCgiWebServer::Limits limits = m_upServer->GetLimits();
    limits.nConnections = 8;
    limits.nReceiveMs = 1500;
    m_upServer->SetLimits(limits);
    Write(QStringLiteral("fine.pl"), "print \"Content-Type: text/plain\\n\\nfine\";");
    const int before = OpenDescriptors();
    CMemoryWatch watch;
    CClient client(m_strPerl, ClientScript(), m_upServer->Port(), 40, "GET /fine.pl HTTP/1.1\r\nHost: 127", 0, 0);
    int most = 0;
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(20);
        most = std::max(most, OpenDescriptors() - before);
    }
    // The connections, the one the kernel handed over last, and the client's four pipes.
    QVERIFY2(most <= limits.nConnections + 1 + 4, qPrintable(QStringLiteral("%1 descriptors held").arg(most)));
    QFile file(QDir(m_strRoot).filePath(QStringLiteral("fine.pl")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QProcess run;
    run.start(m_strPerl, {QStringLiteral("-e"), QStringLiteral("print 42")});
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.readAllStandardOutput(), QByteArray("42"));
    QTcpSocket owner;
    QByteArray answer;
    connect(&owner, &QTcpSocket::readyRead, &owner, [&] { answer += owner.readAll(); });
    owner.connectToHost(QHostAddress::LocalHost, m_upServer->Port());
    owner.write(Get("/fine.pl"));
    const CClientRun run40 = client.Result();
    QCOMPARE(run40.statuses, QStringList(40, QStringLiteral("408")));
    QTRY_VERIFY_WITH_TIMEOUT(answer.endsWith("\r\n\r\nfine"), 30000);
    QVERIFY2(watch.LongestGapMs() < 2000, qPrintable(QStringLiteral("stalled %1 ms").arg(watch.LongestGapMs())));
}

void TestCgiWebServer::scriptsAtOnce()
{
    // Each script counts the scripts running with it; two at most run, the rest wait.
    CCgiWebServer::Limits limits = m_upServer->GetLimits();
    limits.nScripts = 2;
    m_upServer->SetLimits(limits);
    const QString running = m_outer.filePath(QStringLiteral("running"));
    QDir(running).removeRecursively();
    QDir().mkpath(running);
    Write(QStringLiteral("count.pl"), "my $d = '" + running.toUtf8() + "'; open my $f, '>', \"$d/$$\"; select undef, undef, undef, 0.3;"
                                      "my @n = glob(\"$d/*\"); select undef, undef, undef, 0.3; unlink \"$d/$$\";"
                                      "print \"Content-Type: text/plain\\n\\n\", scalar @n;");
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    std::vector<QByteArray> answers(6);
    for (int i = 0; i < 6; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket *raw = socket.get();
        connect(raw, &QTcpSocket::readyRead, raw, [raw, &answers, i] { answers[size_t(i)] += raw->readAll(); });
        raw->connectToHost(QHostAddress::LocalHost, m_upServer->Port());
        raw->write(Get("/count.pl"));
        clients.push_back(std::move(socket));
    }
    for (int i = 0; i < 6; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(answers[size_t(i)].contains("\r\n\r\n"), 30000);
        QTRY_VERIFY(clients[size_t(i)]->state() == QAbstractSocket::UnconnectedState);
        QVERIFY2(answers[size_t(i)].startsWith("HTTP/1.1 200"), answers[size_t(i)].constData());
        const int seen = answers[size_t(i)].mid(answers[size_t(i)].indexOf("\r\n\r\n") + 4).toInt();
        QVERIFY2(seen >= 1 && seen <= 2, qPrintable(QStringLiteral("%1 scripts ran at once").arg(seen)));
    }
}

void TestCgiWebServer::slowHeadTimesOut()
{
    CCgiWebServer::Limits limits = m_upServer->GetLimits();
    QCOMPARE(limits.nReceiveMs, 10000);
    limits.nReceiveMs = 300;
    m_upServer->SetLimits(limits);
    for (const QByteArray &partial : {QByteArray("GET /x.pl HTTP/1.1\r\nHost: 127"),
                                      "POST /x.pl HTTP/1.1\r\n" + g_baOwner + "Content-Length: 10\r\n\r\nabc"}) {
        QTcpSocket socket;
        QByteArray answer;
        connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, m_upServer->Port());
        socket.write(partial);
        QTRY_VERIFY_WITH_TIMEOUT(answer.contains("\r\n\r\n"), 10000);
        QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.constData());
    }
}

QTEST_GUILESS_MAIN(TestCgiWebServer)
#include "test_cgiwebserver.moc"
