/*
 * Judges an update answer in a fixed order: parse the JSON, require a lower-case hex SHA-256, an
 * exact integer size and a base64 signature, rebuild the canonical text, check the Ed25519
 * signature with OpenSSL, and only then compare versions. Every failure before the version
 * comparison gives Unverified with a reason for the log. A verified but older, equal or unparsable
 * version gives NotNewer. DownloadCheck later carries the signed size and hash while a download
 * streams through add, and mismatch gives the verdict once it ends.
 */
#include "net/ReleaseVerifier.h"

#include "app/Configuration.h"
#include "net/ReleasePublicKey.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <utility>

namespace {

// 32 raw bytes, which is the 64 hex characters the answer's "sha256" must have.
constexpr int kSha256Size = 32;
constexpr int kEd25519SignatureSize = 64;
// Beyond this a JSON number no longer holds every integer exactly.
constexpr double kLargestExactSize = 9007199254740992.0;

// Deleters that let unique_ptr release the OpenSSL objects on each early return of signatureValid.
struct BioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Goes through QVariant, so a number or bool also becomes text (the number 3 reads "3"); a missing
// member gives an empty string.
QString memberText(const QJsonObject& answer, const QString& key)
{
    return answer.value(key).toVariant().toString();
}

// canonicalText refuses empty values and values with line breaks, since such a field cannot be
// written unambiguously as one line.
bool writableField(const QString& value)
{
    return !value.isEmpty() && !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r'));
}

// A dotted number such as "3.10.2"; empty when the text is anything else.
QList<qulonglong> versionParts(const QString& version)
{
    // One to nine digits per part keeps every part well inside qulonglong: "3.10.2" gives 3, 10,
    // 2, while "3." or "v3" gives an empty list.
    static const QRegularExpression dottedNumber(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})*$"));
    QList<qulonglong> parts;
    if (!dottedNumber.match(version).hasMatch())
        return parts;
    for (const QString& part : version.split(QLatin1Char('.')))
        parts.append(part.toULongLong());
    return parts;
}

ReleaseVerifier::Result unverified(QString reason)
{
    ReleaseVerifier::Result result;
    result.verdict = ReleaseVerifier::Verdict::Unverified;
    result.reason = std::move(reason);
    return result;
}

} // namespace

ReleaseVerifier::ReleaseVerifier(QByteArray publicKeyPem, QString runningVersion, QString product)
    : m_publicKeyPem(std::move(publicKeyPem)), m_runningVersion(std::move(runningVersion)),
      m_product(std::move(product))
{}

ReleaseVerifier ReleaseVerifier::forThisProgram()
{
    return ReleaseVerifier(releasePublicKeyPem(), Configuration::version());
}

QByteArray ReleaseVerifier::canonicalText(const QString& product, const ReleaseOffer& offer)
{
    // A hash of any length other than 32 bytes or a negative size also gives an empty array, which
    // check treats as unverifiable.
    if (!writableField(product) || !writableField(offer.version) || !writableField(offer.publishDate) ||
        !writableField(offer.fileName) || offer.sha256.size() != kSha256Size || offer.size < 0)
        return QByteArray();
    const QStringList lines{
        QStringLiteral("product: ") + product,
        QStringLiteral("version: ") + offer.version,
        QStringLiteral("date: ") + offer.publishDate,
        QStringLiteral("file: ") + offer.fileName,
        QStringLiteral("sha256: ") + QString::fromLatin1(offer.sha256.toHex()),
        QStringLiteral("size: ") + QString::number(offer.size),
    };
    // The last line ends with a newline too, for example "...\nsize: 1024\n"; the signer must
    // produce these exact bytes, with the hash as lower-case hex from toHex.
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

std::optional<int> ReleaseVerifier::compareVersions(const QString& a, const QString& b)
{
    QList<qulonglong> left = versionParts(a);
    QList<qulonglong> right = versionParts(b);
    if (left.isEmpty() || right.isEmpty())
        return std::nullopt;
    // The shorter version is padded with zeros, so "3.6" against "3.6.0" compares 3,6,0 with 3,6,0
    // and gives 0, and "3.10" against "3.9" stops at 10 > 9 and gives 1.
    while (left.size() < right.size())
        left.append(0);
    while (right.size() < left.size())
        right.append(0);
    for (int i = 0; i < left.size(); ++i) {
        if (left.at(i) != right.at(i))
            return left.at(i) < right.at(i) ? -1 : 1;
    }
    return 0;
}

bool ReleaseVerifier::signatureValid(const QByteArray& text, const QByteArray& signature,
                                     QString* reason) const
{
    // Clears OpenSSL's error queue so this check's errors are not picked up by a later, unrelated
    // OpenSSL call.
    const auto fail = [reason](const char* why) {
        ERR_clear_error();
        if (reason)
            *reason = QString::fromLatin1(why);
        return false;
    };
    // A read-only memory BIO over the stored PEM bytes, from which the public key is parsed.
    const std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(m_publicKeyPem.constData(), m_publicKeyPem.size()));
    if (!bio)
        return fail("out of memory");
    const std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // Any other key type is refused, even a valid one.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return fail("the release public key is not an Ed25519 key");
    if (signature.size() != kEd25519SignatureSize)
        return fail("the signature is not an Ed25519 signature");
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 uses the one-shot EVP_DigestVerify with no separate digest, hence the null digest
    // argument.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return fail("cannot set up the signature check");
    const int verified = EVP_DigestVerify(
        context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
        static_cast<size_t>(signature.size()), reinterpret_cast<const unsigned char*>(text.constData()),
        static_cast<size_t>(text.size()));
    // EVP_DigestVerify returns 1 only on a match; 0 (mismatch) and negative values (error) both
    // fail.
    if (verified != 1)
        return fail("the signature does not match the release key");
    return true;
}

ReleaseVerifier::Result ReleaseVerifier::check(const QByteArray& answer) const
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return unverified(QStringLiteral("the answer is not a JSON object"));
    const QJsonObject object = document.object();

    ReleaseOffer offer;
    offer.version = memberText(object, QStringLiteral("version"));
    offer.publishDate = memberText(object, QStringLiteral("publish_date"));
    offer.notes = memberText(object, QStringLiteral("info"));
    offer.url = memberText(object, QStringLiteral("url"));
    // Unlike the fields above, only a JSON string counts; anything else stays empty and
    // canonicalText then refuses it.
    offer.fileName = object.value(QStringLiteral("file_name")).toString();

    // Only lower case is accepted, so the hex the answer carried is the same text toHex writes
    // into the canonical text.
    static const QRegularExpression sha256Hex(QStringLiteral("^[0-9a-f]{64}$"));
    const QString hash = object.value(QStringLiteral("sha256")).toString();
    if (!sha256Hex.match(hash).hasMatch())
        return unverified(QStringLiteral("no SHA-256 of the file"));
    offer.sha256 = QByteArray::fromHex(hash.toLatin1());

    const QJsonValue size = object.value(QStringLiteral("size"));
    // The -1 default and isDouble reject non-numbers; the round trip through qint64 rejects
    // fractions (1024.5 becomes 1024, which differs), and the 2^53 cap keeps that cast exact.
    const double sizeNumber = size.toDouble(-1);
    if (!size.isDouble() || sizeNumber < 0 || sizeNumber > kLargestExactSize ||
        sizeNumber != static_cast<double>(static_cast<qint64>(sizeNumber)))
        return unverified(QStringLiteral("no size of the file"));
    offer.size = static_cast<qint64>(sizeNumber);

    const QJsonValue signature = object.value(QStringLiteral("signature"));
    if (!signature.isString())
        return unverified(QStringLiteral("no signature"));
    // Any character outside the standard alphabet makes the decode fail; the 64-byte length is
    // checked in signatureValid.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(signature.toString().toLatin1(),
                                       QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return unverified(QStringLiteral("the signature is not base64"));
    offer.signature = *decoded;

    const QByteArray text = canonicalText(m_product, offer);
    if (text.isEmpty())
        return unverified(QStringLiteral("the release fields cannot be signed text"));
    QString reason;
    if (!signatureValid(text, offer.signature, &reason))
        return unverified(reason);

    Result result;
    // The verified offer is returned even when it is not newer, along with the verdict.
    result.offer = offer;
    const std::optional<int> order = compareVersions(offer.version, m_runningVersion);
    // A version that is not a dotted number is refused here even though its signature is valid,
    // and an equal version is not offered either.
    if (!order || *order <= 0) {
        result.verdict = Verdict::NotNewer;
        result.reason =
            QStringLiteral("version %1 is not newer than %2").arg(offer.version, m_runningVersion);
        return result;
    }
    result.verdict = Verdict::Offered;
    return result;
}

DownloadCheck::DownloadCheck(qint64 expectedSize, QByteArray expectedSha256)
    : m_expectedSize(expectedSize), m_expectedSha256(std::move(expectedSha256))
{}

bool DownloadCheck::add(const QByteArray& data)
{
    // Bytes are counted before hashing: with 100 expected, chunks of 60 and then 50 reach 110 and
    // return false, and the second chunk is never hashed.
    m_received += data.size();
    if (m_received > m_expectedSize)
        return false;
    m_hash.addData(data);
    return true;
}

QString DownloadCheck::mismatch()
{
    // Size is compared first, so a short or cut-off download is reported by size before the hash
    // is finalised.
    if (m_received != m_expectedSize)
        return QStringLiteral("size %1 instead of %2").arg(m_received).arg(m_expectedSize);
    if (m_hash.result() != m_expectedSha256)
        return QStringLiteral("SHA-256 differs from the release");
    return QString();
}
