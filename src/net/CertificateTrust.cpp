#include "net/CertificateTrust.h"

#include "app/Configuration.h"

#include <QHash>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

namespace CertificateTrust {

namespace {

// Reading the system store parses every certificate in it, so it is done once. Requests are
// created on the GUI thread only, which is why these caches need no lock.
const QList<QSslCertificate>& systemAuthorities()
{
    static const QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    return authorities;
}

const QList<QSslCertificate>& extraAuthorities(const QString& path)
{
    static QHash<QString, QList<QSslCertificate>> byPath;
    auto found = byPath.find(path);
    if (found == byPath.end()) {
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
        if (certificates.isEmpty())
            qWarning("No certificate authorities read from %s", qUtf8Printable(path));
        found = byPath.insert(path, certificates);
    }
    return found.value();
}

} // namespace

QSslConfiguration verifyingConfiguration(const QSslConfiguration& base)
{
    QSslConfiguration configuration = base;
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::SecureProtocols);

    const QString path = Configuration::caCertificatesPath();
    if (path.isEmpty())
        return configuration;
    const QList<QSslCertificate>& extra = extraAuthorities(path);
    if (extra.isEmpty())
        return configuration;

    // An explicit list switches off the on-demand loading of the system store, so the system
    // authorities have to be part of it.
    QList<QSslCertificate> authorities = configuration.caCertificates();
    if (authorities.isEmpty())
        authorities = systemAuthorities();
    configuration.setCaCertificates(authorities + extra);
    return configuration;
}

void apply(QNetworkRequest& request)
{
    request.setSslConfiguration(verifyingConfiguration(request.sslConfiguration()));
}

} // namespace CertificateTrust
