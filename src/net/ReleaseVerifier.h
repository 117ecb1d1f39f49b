#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QtGlobal>

#include <optional>

// A release as the update check describes it. Only the fields that enter the signed text can be
// trusted, and only after ReleaseVerifier::check accepted the offer.
struct ReleaseOffer
{
    QString version;
    QString publishDate;
    QString fileName;
    QByteArray sha256; // 32 raw bytes
    qint64 size = -1;
    QByteArray signature; // 64 raw bytes, Ed25519 over canonicalText()
    // Not signed: the notes are shown as plain text, and the file behind the URL must match the
    // signed size and hash before anything uses it.
    QString notes;
    QString url;
};

// Decides whether an update check answer is a release this program may offer: signed by the
// release key over its canonical text, and newer than the running version.
class ReleaseVerifier
{
public:
    enum class Verdict
    {
        Offered,    // verified and newer: offer it
        NotNewer,   // verified but not newer than the running version
        Unverified, // not an answer that can be verified: no signature, a bad one, unreadable
    };

    struct Result
    {
        Verdict verdict = Verdict::Unverified;
        ReleaseOffer offer;
        QString reason; // why an answer was not verified, for the log
    };

    ReleaseVerifier(QByteArray publicKeyPem, QString runningVersion,
                    QString product = QStringLiteral("Miravela"));

    // The compiled-in release key and the version of this build.
    static ReleaseVerifier forThisProgram();

    // Reads the JSON answer: "version", "publish_date", "info", "url", "file_name", "sha256"
    // (lower-case hex), "size" (a JSON number) and "signature" (base64).
    Result check(const QByteArray& answer) const;

    // The signed text, one "name: value" line per field in a fixed order, or an empty array when
    // a field cannot be written unambiguously (a line break in it, a hash of the wrong length, no
    // size).
    static QByteArray canonicalText(const QString& product, const ReleaseOffer& offer);

    // Numeric comparison of dotted versions ("3.10" > "3.9", "3.6" == "3.6.0"): <0, 0 or >0;
    // nothing when either is not a dotted number.
    static std::optional<int> compareVersions(const QString& a, const QString& b);

    bool signatureValid(const QByteArray& text, const QByteArray& signature, QString* reason = nullptr) const;

private:
    QByteArray m_publicKeyPem;
    QString m_runningVersion;
    QString m_product;
};

// Checks a download against the signed size and SHA-256 as its bytes arrive, so that an
// oversized transfer is stopped early and nothing is used before the whole file matched.
class DownloadCheck
{
public:
    DownloadCheck(qint64 expectedSize, QByteArray expectedSha256);

    // False as soon as more bytes arrived than the release has.
    bool add(const QByteArray& data);

    // Empty when the bytes seen are exactly the release, else why not.
    QString mismatch();

private:
    qint64 m_expectedSize;
    QByteArray m_expectedSha256;
    qint64 m_received = 0;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};
