/*
 * Generates an Ed25519 key pair in memory through OpenSSL's EVP interface, exports its halves as
 * PEM and signs bytes with it. offer fills a ReleaseOffer with fixed date, file name and notes
 * plus the given version, url, and the content's SHA-256 and size, then signs
 * ReleaseVerifier::canonicalText of it for a product. answer and answerText turn an offer into the
 * JSON object, and its compact text, that an update check replies with. The object owns the key
 * and frees it in the destructor; when key generation fails the PEM exports and sign return empty
 * arrays.
 */
#include "ReleaseSigner.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

ReleaseSigner::ReleaseSigner()
{
    // If creating or initialising the context fails, m_key keeps its null default; a failed keygen
    // resets it to null, so isValid reports false.
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (context && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &m_key) != 1)
        m_key = nullptr;
    // The context is only needed for generation and is freed on every path; the key outlives it.
    EVP_PKEY_CTX_free(context);
}

ReleaseSigner::~ReleaseSigner()
{
    EVP_PKEY_free(m_key);
}

QByteArray ReleaseSigner::publicKeyPem() const
{
    BIO* bio = BIO_new(BIO_s_mem());
    QByteArray pem;
    if (bio && m_key && PEM_write_bio_PUBKEY(bio, m_key) == 1) {
        char* data = nullptr;
        // BIO_get_mem_data points into the BIO's own buffer, so the bytes must be copied into pem
        // before BIO_free releases them.
        const long size = BIO_get_mem_data(bio, &data);
        pem = QByteArray(data, int(size));
    }
    BIO_free(bio);
    return pem;
}

QByteArray ReleaseSigner::privateKeyPem() const
{
    BIO* bio = BIO_new(BIO_s_mem());
    QByteArray pem;
    // No cipher and no passphrase, so the private key is written unencrypted.
    if (bio && m_key && PEM_write_bio_PrivateKey(bio, m_key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        pem = QByteArray(data, int(size));
    }
    BIO_free(bio);
    return pem;
}

QByteArray ReleaseSigner::sign(const QByteArray& text) const
{
    // Ed25519 signatures are 64 bytes; size goes in as the buffer's capacity and comes back as the
    // length written, which left() then keeps.
    QByteArray signature(64, '\0');
    size_t size = size_t(signature.size());
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool signedText =
        context && m_key && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key) == 1 &&
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(text.constData()), size_t(text.size())) == 1;
    EVP_MD_CTX_free(context);
    return signedText ? signature.left(int(size)) : QByteArray();
}

ReleaseOffer ReleaseSigner::offer(const QString& version, const QByteArray& content, const QString& url,
                                  const QString& product) const
{
    ReleaseOffer offer;
    offer.version = version;
    offer.publishDate = QStringLiteral("2019-01-01");
    offer.fileName = QStringLiteral("lumo_update.deb");
    offer.sha256 = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
    offer.size = content.size();
    offer.notes = QStringLiteral("Fixes");
    offer.url = url;
    // Signed last, after every field canonicalText reads is set; notes and url are not in that
    // text, so they can change without breaking the signature.
    offer.signature = sign(ReleaseVerifier::canonicalText(product, offer));
    return offer;
}

QJsonObject ReleaseSigner::answer(const ReleaseOffer& offer)
{
    QJsonObject answer{
        {QStringLiteral("version"), offer.version},
        {QStringLiteral("publish_date"), offer.publishDate},
        {QStringLiteral("info"), offer.notes},
        {QStringLiteral("url"), offer.url},
        {QStringLiteral("file_name"), offer.fileName},
        {QStringLiteral("sha256"), QString::fromLatin1(offer.sha256.toHex())},
        {QStringLiteral("size"), double(offer.size)},
    };
    // An offer without a signature yields an answer with no signature key at all.
    if (!offer.signature.isEmpty())
        answer.insert(QStringLiteral("signature"), QString::fromLatin1(offer.signature.toBase64()));
    return answer;
}

QByteArray ReleaseSigner::answerText(const ReleaseOffer& offer)
{
    return QJsonDocument(answer(offer)).toJson(QJsonDocument::Compact);
}
