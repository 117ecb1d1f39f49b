#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

// A certificate authority made for one test run with the openssl command, and a server
// certificate it signed for 127.0.0.1 and localhost.
class TestAuthority
{
public:
    // Creates the authority and the server certificate; false (see error()) when openssl fails.
    bool create();

    // PEM file of the authority's certificate, for MIRAVELA_CA_CERTIFICATES.
    QString authorityPath() const;
    QSslCertificate serverCertificate() const { return m_serverCertificate; }
    QSslKey serverKey() const { return m_serverKey; }
    QString error() const { return m_error; }

private:
    bool openssl(const QStringList& arguments);
    QString path(const QString& name) const;

    QTemporaryDir m_directory;
    QSslCertificate m_serverCertificate;
    QSslKey m_serverKey;
    QString m_error;
};
