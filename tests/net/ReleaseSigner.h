#pragma once

#include "net/ReleaseVerifier.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

// A release signer of the tests' own: a fresh Ed25519 key pair, the offers it signs and the
// update check answers that carry them.
class ReleaseSigner
{
public:
    ReleaseSigner();
    ~ReleaseSigner();

    bool isValid() const { return m_key != nullptr; }
    QByteArray publicKeyPem() const;
    QByteArray privateKeyPem() const;
    // The 64-byte Ed25519 signature of text; empty on failure.
    QByteArray sign(const QByteArray& text) const;

    // An offer of version for a file of this content; signed over the canonical text of
    // `product` (the program's own by default).
    ReleaseOffer offer(const QString& version, const QByteArray& content, const QString& url,
                       const QString& product = QStringLiteral("Miravela")) const;

    // The update check's answer describing offer, signature included when it has one.
    static QJsonObject answer(const ReleaseOffer& offer);
    static QByteArray answerText(const ReleaseOffer& offer);

private:
    EVP_PKEY* m_key = nullptr;
};
