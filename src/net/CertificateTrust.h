#pragma once

class QNetworkRequest;
class QSslConfiguration;

// Which certificate authorities a server must be signed by: the system's, plus those in the
// PEM file named by MIRAVELA_CA_CERTIFICATES (Configuration::caCertificatesPath()). Peers are
// always verified and the protocol choice is left to the TLS library's secure default.
namespace CertificateTrust {

QSslConfiguration verifyingConfiguration(const QSslConfiguration& base);

// Gives request the verifying configuration built from its own.
void apply(QNetworkRequest& request);

} // namespace CertificateTrust
