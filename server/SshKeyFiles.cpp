#include "server/SshKeyFiles.h"

#include <QDir>
#include <QFileInfo>

#include <libssh/libssh.h>

namespace {

// libssh asks for a passphrase through this callback when none was given; refusing
// is how we learn that the key has one.
int RefusePassphrase(const char *, char *, size_t, int, int, void *) { return -1; }

bool Import(const QString &strKeyFile, const char *passphrase)
{
    ssh_key key = nullptr;
    const QByteArray path = QFile::encodeName(strKeyFile);
    const int rc = ssh_pki_import_privkey_file(path.constData(), passphrase, passphrase ? nullptr : RefusePassphrase,
                                               nullptr, &key);
    ssh_key_free(key);
    return rc == SSH_OK;
}

} // namespace

QStringList CSshKeyFiles::UserKeys(const QString &strSshDir)
{
    QStringList keys;
    const QDir ssh(strSshDir.isEmpty() ? QDir::homePath() + QStringLiteral("/.ssh") : strSshDir);
    for (const char *name : {"id_rsa", "id_ecdsa", "id_ed25519", "id_dsa"}) {
        const QFileInfo file(ssh.filePath(QString::fromLatin1(name)));
        if (file.isFile() && file.isReadable())
            keys << file.filePath();
    }
    return keys;
}

bool CSshKeyFiles::NeedsPassphrase(const QString &strKeyFile)
{
    if (Import(strKeyFile, nullptr))
        return false;
    // Unreadable without a passphrase: locked, if some passphrase could open it at
    // all; a file that is no key is not locked, just of no use.
    QFile file(strKeyFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4096);
    return head.contains("-----BEGIN OPENSSH PRIVATE KEY-----") || head.contains("ENCRYPTED");
}

bool CSshKeyFiles::OpensWith(const QString &strKeyFile, const QString &strPassphrase)
{
    const QByteArray phrase = strPassphrase.toUtf8();
    return Import(strKeyFile, phrase.constData());
}
