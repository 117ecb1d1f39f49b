/*
 * Builds a throwaway certificate authority and a server certificate signed by it by running the
 * openssl command three times inside the object's temporary folder. create() writes an extension
 * file, makes a self-signed EC authority, makes a server key with a signing request, signs that
 * request with the authority, and then loads the server certificate and key into Qt objects. Every
 * file name goes through path(), so all outputs live in m_directory and are removed with it. A
 * failing step records its message in m_error and stops the chain.
 */
#include "TestAuthority.h"

#include <QFile>
#include <QProcess>

namespace {
// Returns an empty array when the file cannot be opened; the certificate or key built from it is
// then null, which the isNull check in create() reports.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

bool TestAuthority::create()
{
    // QTemporaryDir can fail to make its folder, and every path() would then point nowhere, so
    // openssl is never started.
    if (!m_directory.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // Extensions used when the authority signs the server request: the names cover both loopback
    // forms, and CA:FALSE stops the server certificate from signing others.
    QFile extensions(path(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                         "basicConstraints=CA:FALSE\n"
                         "keyUsage=critical,digitalSignature\n"
                         "extendedKeyUsage=serverAuth\n") < 0) {
        m_error = extensions.errorString();
        return false;
    }
    // Closed before openssl runs so the written text is on disk when openssl reads it.
    extensions.close();

    // Key options shared by both requests: a new P-256 EC key, written unencrypted (-nodes) so it
    // can be loaded without a passphrase.
    const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The runs are joined by &&, so the first failure skips the rest and leaves openssl()'s
    // message in m_error. Both certificates last two days.
    const bool made =
        openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                QStringList{QStringLiteral("-keyout"), path(QStringLiteral("ca.key")), QStringLiteral("-out"),
                            authorityPath(), QStringLiteral("-days"), QStringLiteral("2"),
                            QStringLiteral("-subj"), QStringLiteral("/CN=Miravela Test Authority"),
                            QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                            QStringLiteral("-addext"),
                            QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}) &&
        openssl(QStringList{QStringLiteral("req")} + ecKey +
                QStringList{QStringLiteral("-keyout"), path(QStringLiteral("server.key")),
                            QStringLiteral("-out"), path(QStringLiteral("server.csr")),
                            QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}) &&
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                 path(QStringLiteral("server.csr")), QStringLiteral("-CA"), authorityPath(),
                 QStringLiteral("-CAkey"), path(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"),
                 QStringLiteral("-out"), path(QStringLiteral("server.pem")), QStringLiteral("-days"),
                 QStringLiteral("2"), QStringLiteral("-extfile"), path(QStringLiteral("server.ext"))});
    if (!made)
        return false;

    // QSsl::Ec has to match the "-newkey ec" option; another algorithm would give a null key.
    m_serverCertificate = QSslCertificate(readAll(path(QStringLiteral("server.pem"))), QSsl::Pem);
    m_serverKey = QSslKey(readAll(path(QStringLiteral("server.key"))), QSsl::Ec, QSsl::Pem);
    if (m_serverCertificate.isNull() || m_serverKey.isNull()) {
        m_error = QStringLiteral("the server certificate or key cannot be read");
        return false;
    }
    return true;
}

QString TestAuthority::authorityPath() const
{
    return path(QStringLiteral("ca.pem"));
}

bool TestAuthority::openssl(const QStringList& arguments)
{
    QProcess process;
    // Stdout and stderr are merged so that m_error carries openssl's own output. Failing to start,
    // crashing, a non-zero exit and exceeding 60 s are all treated as failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_error =
            QStringLiteral("openssl %1: %2 %3")
                .arg(arguments.first(), process.errorString(), QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

QString TestAuthority::path(const QString& name) const
{
    return m_directory.filePath(name);
}
