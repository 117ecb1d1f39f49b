/*
 * Tests ReleaseVerifier and DownloadCheck with offers signed by ReleaseSigner. The fixture holds
 * two independent signers, the one whose public key the verifier trusts and a stranger, plus a
 * loopback HTTP server and a temporary directory, all checked in initTestCase before the other
 * slots run. check builds a signed update answer, spoils one part of it per data row, and expects
 * ReleaseVerifier::check to give Offered only for untouched answers with a version newer than the
 * running one. compareVersions, downloadCheck and verifiedDownload cover numeric version order,
 * streaming size and hash checks, and HttpManager's verified download to disk.
 */
#include "LoopbackServer.h"
#include "ReleaseSigner.h"

#include "net/HttpManager.h"
#include "net/ReleaseVerifier.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The same-version, shorter and older rows of check depend on this exact value.
const QString kRunningVersion = QStringLiteral("3.5.0");
// Seventeen bytes repeated 500 times gives 8500 bytes, which the chunk sizes and byte offsets in
// the download tests are measured against.
const QByteArray kInstaller = QByteArray("Miravela package ").repeated(500);

// What happens to an offer after it was signed.
enum class Tamper
{
    None,
    // Signed by m_stranger, whose key the verifier is never given.
    OtherKey,
    // The canonical text is signed with a different product name than the verifier expects.
    OtherProduct,
    NoSignature,
    SignatureNotBase64,
    SignatureTruncated,
    VersionChanged,
    DateChanged,
    FileNameChanged,
    HashChanged,
    SizeChanged,
    // Text is put in front of the JSON so the body no longer parses.
    NotJson,
};

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file gives an empty array, which never equals the non-empty
    // installer.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Needed so these types can be used as QTest data columns and read back with QFETCH.
Q_DECLARE_METATYPE(Tamper)
Q_DECLARE_METATYPE(ReleaseVerifier::Verdict)

class ReleaseVerifierTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void canonicalTextNamesEveryField();
    void canonicalTextRefusesAmbiguousFields();
    void check_data();
    void check();
    void compareVersions_data();
    void compareVersions();
    void downloadCheck_data();
    void downloadCheck();
    void verifiedDownload_data();
    void verifiedDownload();

private:
    // Only m_signer's public key is handed to the verifier; m_stranger makes well-formed
    // signatures that must still be rejected.
    ReleaseSigner m_signer;
    ReleaseSigner m_stranger;
    // One server for all slots; verifiedDownload registers each data row under its own path.
    LoopbackServer m_files;
    QTemporaryDir m_directory;
};

void ReleaseVerifierTest::initTestCase()
{
    clearProxyEnvironment();
    QVERIFY(m_signer.isValid());
    QVERIFY(m_stranger.isValid());
    QVERIFY(m_files.start());
    QVERIFY(m_directory.isValid());
}

void ReleaseVerifierTest::canonicalTextNamesEveryField()
{
    ReleaseOffer offer;
    offer.version = QStringLiteral("3.6.0");
    offer.publishDate = QStringLiteral("2019-01-01");
    offer.fileName = QStringLiteral("miravela_3.6.0_amd64.deb");
    offer.sha256 = QByteArray(32, '\xab');
    offer.size = 1234567;
    offer.notes = QStringLiteral("not signed");
    offer.url = QStringLiteral("https://example.invalid/not-signed");

    // Product first, then each signed field as a name, colon and value line ending in a newline,
    // with the hash in hex and the size in decimal; notes and url do not appear, so they are not
    // signed.
    QCOMPARE(ReleaseVerifier::canonicalText(QStringLiteral("Miravela"), offer),
             QByteArray("product: Miravela\n"
                        "version: 3.6.0\n"
                        "date: 2019-01-01\n"
                        "file: miravela_3.6.0_amd64.deb\n"
                        "sha256: " +
                        QByteArray(32, '\xab').toHex() +
                        "\n"
                        "size: 1234567\n"));
}

void ReleaseVerifierTest::canonicalTextRefusesAmbiguousFields()
{
    // The url is left empty since it plays no part in the canonical text.
    const ReleaseOffer good = m_signer.offer(QStringLiteral("3.6.0"), kInstaller, QString());
    QVERIFY(!ReleaseVerifier::canonicalText(QStringLiteral("Miravela"), good).isEmpty());

    // Each copy breaks one rule: a newline lets a field's text hold another field's line, the hash
    // has 31 bytes instead of 32, the size is negative, the file name is empty. canonicalText must
    // give an empty result for all four.
    ReleaseOffer lineBreak = good;
    lineBreak.version = QStringLiteral("3.6.0\nsize: 1");
    ReleaseOffer shortHash = good;
    shortHash.sha256.chop(1);
    ReleaseOffer noSize = good;
    noSize.size = -1;
    ReleaseOffer noFile = good;
    noFile.fileName.clear();
    for (const ReleaseOffer& offer : {lineBreak, shortHash, noSize, noFile})
        QVERIFY(ReleaseVerifier::canonicalText(QStringLiteral("Miravela"), offer).isEmpty());
}

void ReleaseVerifierTest::check_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<Tamper>("tamper");
    QTest::addColumn<ReleaseVerifier::Verdict>("verdict");

    using V = ReleaseVerifier::Verdict;
    QTest::newRow("good signature") << "3.6.0" << Tamper::None << V::Offered;
    // "3.10" is newer than "3.5.0" because 10 > 5 part by part, although "3.1" sorts before "3.5"
    // as text.
    QTest::newRow("newer by number, not by text") << "3.10" << Tamper::None << V::Offered;
    QTest::newRow("signed by another key") << "3.6.0" << Tamper::OtherKey << V::Unverified;
    QTest::newRow("signed for another product") << "3.6.0" << Tamper::OtherProduct << V::Unverified;
    QTest::newRow("missing signature") << "3.6.0" << Tamper::NoSignature << V::Unverified;
    QTest::newRow("signature not base64") << "3.6.0" << Tamper::SignatureNotBase64 << V::Unverified;
    QTest::newRow("signature truncated") << "3.6.0" << Tamper::SignatureTruncated << V::Unverified;
    QTest::newRow("version changed") << "3.6.0" << Tamper::VersionChanged << V::Unverified;
    QTest::newRow("date changed") << "3.6.0" << Tamper::DateChanged << V::Unverified;
    QTest::newRow("file name changed") << "3.6.0" << Tamper::FileNameChanged << V::Unverified;
    QTest::newRow("hash changed") << "3.6.0" << Tamper::HashChanged << V::Unverified;
    QTest::newRow("size changed") << "3.6.0" << Tamper::SizeChanged << V::Unverified;
    QTest::newRow("not JSON") << "3.6.0" << Tamper::NotJson << V::Unverified;
    QTest::newRow("same version") << "3.5.0" << Tamper::None << V::NotNewer;
    // "3.5" equals "3.5.0" since missing parts count as zero.
    QTest::newRow("same version, shorter") << "3.5" << Tamper::None << V::NotNewer;
    QTest::newRow("older version") << "3.4.9" << Tamper::None << V::NotNewer;
    // The signature is valid, so the verdict is NotNewer rather than Unverified; compareVersions
    // gives no order for this text.
    QTest::newRow("version not a number") << "3.6.0-beta" << Tamper::None << V::NotNewer;
}

void ReleaseVerifierTest::check()
{
    QFETCH(QString, version);
    QFETCH(Tamper, tamper);
    QFETCH(ReleaseVerifier::Verdict, verdict);
    const QString url = QStringLiteral("https://127.0.0.1/lumo_update.deb");
    // The verifier below always holds m_signer's key, so only the OtherKey row signs with a key it
    // does not know.
    const ReleaseSigner& signer = tamper == Tamper::OtherKey ? m_stranger : m_signer;
    const QString product =
        tamper == Tamper::OtherProduct ? QStringLiteral("Otherapp") : QStringLiteral("Miravela");
    const ReleaseOffer offer = signer.offer(version, kInstaller, url, product);
    // Every row starts from a properly signed offer, so any rejection comes from the tampering
    // alone.
    QCOMPARE(offer.signature.size(), 64);

    QJsonObject answer = ReleaseSigner::answer(offer);
    // Overwrites one key after signing, so the answer states a value different from the one that
    // was signed.
    const auto change = [&answer](const char* key, const QJsonValue& value) {
        answer.insert(QString::fromLatin1(key), value);
    };
    switch (tamper) {
    case Tamper::NoSignature:
        answer.remove(QStringLiteral("signature"));
        break;
    case Tamper::SignatureNotBase64:
        change("signature", QStringLiteral("not*base64"));
        break;
    case Tamper::SignatureTruncated:
        // 63 bytes, one short of an Ed25519 signature, yet still valid base64.
        change("signature", QString::fromLatin1(offer.signature.left(63).toBase64()));
        break;
    case Tamper::VersionChanged:
        change("version", QStringLiteral("3.6.1"));
        break;
    case Tamper::DateChanged:
        change("publish_date", QStringLiteral("2019-01-02"));
        break;
    case Tamper::FileNameChanged:
        change("file_name", QStringLiteral("lumo_update.exe"));
        break;
    case Tamper::HashChanged: {
        QByteArray hash = offer.sha256;
        // Flipping the lowest bit of the first byte keeps the hex 64 characters long, so only the
        // signature check can catch it.
        hash[0] = char(hash[0] ^ 1);
        change("sha256", QString::fromLatin1(hash.toHex()));
        break;
    }
    case Tamper::SizeChanged:
        // 8501 instead of 8500.
        change("size", double(offer.size + 1));
        break;
    default:
        break;
    }
    // Indented JSON, unlike answerText's compact form; the Offered rows show the verifier accepts
    // either.
    QByteArray text = QJsonDocument(answer).toJson();
    if (tamper == Tamper::NotJson)
        text = "<html>" + text;

    const ReleaseVerifier verifier(m_signer.publicKeyPem(), kRunningVersion);
    const ReleaseVerifier::Result result = verifier.check(text);

    QCOMPARE(result.verdict, verdict);
    // Every verdict other than Offered must come with a reason, and Offered must come without one.
    QCOMPARE(result.reason.isEmpty(), verdict == ReleaseVerifier::Verdict::Offered);
    if (verdict == ReleaseVerifier::Verdict::Offered) {
        QCOMPARE(result.offer.version, version);
        QCOMPARE(result.offer.url, url);
        QCOMPARE(result.offer.size, qint64(kInstaller.size()));
        QCOMPARE(result.offer.sha256, QCryptographicHash::hash(kInstaller, QCryptographicHash::Sha256));
        QCOMPARE(result.offer.notes, QStringLiteral("Fixes"));
    }
}

void ReleaseVerifierTest::compareVersions_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    // Version pairs compareVersions gives no value for either way round are marked 2.
    QTest::addColumn<int>("order"); // 2: not comparable

    QTest::newRow("equal") << "3.5.0"
                           << "3.5.0" << 0;
    QTest::newRow("missing parts are 0") << "3.6"
                                         << "3.6.0.0" << 0;
    QTest::newRow("numeric, not textual") << "3.10.0"
                                          << "3.9.9" << 1;
    QTest::newRow("older") << "2.99"
                           << "3" << -1;
    // Parts are compared as numbers, so "05" equals 5.
    QTest::newRow("leading zero") << "3.05"
                                  << "3.5" << 0;
    // A suffix makes the version incomparable, even against an older one.
    QTest::newRow("suffix") << "3.6.0-rc1"
                            << "3.5.0" << 2;
    QTest::newRow("empty") << ""
                           << "3.5.0" << 2;
    QTest::newRow("empty part") << "3..6"
                                << "3.5.0" << 2;
}

void ReleaseVerifierTest::compareVersions()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, order);

    const std::optional<int> forward = ReleaseVerifier::compareVersions(left, right);
    const std::optional<int> backward = ReleaseVerifier::compareVersions(right, left);
    // Each pair is checked in both directions: an incomparable pair must be so from both sides,
    // and a comparable one must give opposite signs.
    if (order == 2) {
        QVERIFY(!forward);
        QVERIFY(!backward);
        return;
    }
    QVERIFY(forward && backward);
    QCOMPARE(*forward, order);
    QCOMPARE(*backward, -order);
}

void ReleaseVerifierTest::downloadCheck_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("acceptedWhileStreaming");
    QTest::addColumn<bool>("matches");

    QByteArray changed = kInstaller;
    // Byte 4321 lies in the fifth 1000-byte piece; the size is unchanged, so every piece is
    // accepted and only the final hash differs.
    changed[4321] = char(changed[4321] ^ 0x20);
    QTest::newRow("the release") << kInstaller << true << true;
    QTest::newRow("one byte changed") << changed << true << false;
    // Every piece fits within the expected size, but the total is one short, so mismatch reports
    // it.
    QTest::newRow("one byte short") << kInstaller.chopped(1) << true << false;
    // 8501 bytes: the last piece of 501 goes past the expected 8500, so add refuses it while
    // streaming.
    QTest::newRow("one byte more") << kInstaller + 'x' << false << false;
    // The loop body never runs, accepted stays true, and mismatch must still report the empty
    // download.
    QTest::newRow("nothing") << QByteArray() << true << false;
}

void ReleaseVerifierTest::downloadCheck()
{
    QFETCH(QByteArray, received);
    QFETCH(bool, acceptedWhileStreaming);
    QFETCH(bool, matches);

    DownloadCheck check(kInstaller.size(), QCryptographicHash::hash(kInstaller, QCryptographicHash::Sha256));
    bool accepted = true;
    // Feeds 1000-byte pieces, 9 for the 8500-byte installer with the last one 500 bytes, and stops
    // at the first piece add refuses.
    for (int at = 0; at < received.size() && accepted; at += 1000)
        accepted = check.add(received.mid(at, 1000));

    QCOMPARE(accepted, acceptedWhileStreaming);
    QCOMPARE(check.mismatch().isEmpty(), matches);
}

void ReleaseVerifierTest::verifiedDownload_data()
{
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<bool>("ok");

    QByteArray changed = kInstaller;
    // The last byte is flipped, so the size still matches and only the hash over the whole file
    // can tell.
    changed[kInstaller.size() - 1] = char(changed[kInstaller.size() - 1] ^ 1);
    QTest::newRow("the release") << kInstaller << true;
    QTest::newRow("one byte changed") << changed << false;
    // 4250 bytes.
    QTest::newRow("shorter") << kInstaller.left(kInstaller.size() / 2) << false;
    // 17000 bytes, twice the expected size.
    QTest::newRow("longer") << kInstaller + kInstaller << false;
}

void ReleaseVerifierTest::verifiedDownload()
{
    QFETCH(QByteArray, served);
    QFETCH(bool, ok);
    // Built from the data tag, e.g. "one byte changed" becomes "/one-byte-changed", so the rows
    // share neither a response nor a target file.
    const QByteArray path = "/" + QByteArray(QTest::currentDataTag()).replace(' ', '-');
    CannedResponse response = CannedResponse::text(200, served);
    // The body is sent in 1024-byte pieces, 8 full ones and one of 308 for the installer, so the
    // download is checked across several chunks.
    response.pieceSize = 1024;
    m_files.setResponse("GET", path, response);
    const QString target = m_directory.filePath(QString::fromLatin1(path.mid(1)) + QStringLiteral(".deb"));
    auto check = std::make_shared<DownloadCheck>(
        kInstaller.size(), QCryptographicHash::hash(kInstaller, QCryptographicHash::Sha256));

    bool called = false;
    bool succeeded = false;
    QString text;
    HttpManager::instance()->downloadVerified(
        m_files.url(QString::fromLatin1(path)), target, check, [](qint64, qint64) {},
        [&](bool result, const QString& resultText) {
            // The completion callback must run exactly once; a second call fails here.
            QVERIFY(!called);
            called = true;
            succeeded = result;
            text = resultText;
        });

    // Runs the event loop for up to 20 seconds until the download reports its result.
    QTRY_VERIFY_WITH_TIMEOUT(called, 20000);
    QCOMPARE(succeeded, ok);
    // Neither outcome may leave the target's .tmp file behind.
    QVERIFY(!QFile::exists(target + QStringLiteral(".tmp")));
    if (ok) {
        QCOMPARE(text, target);
        QCOMPARE(fileContent(target), kInstaller);
    } else {
        // A failed check reports fileCheckFailed and must not create the target file.
        QCOMPARE(text, HttpManager::fileCheckFailed());
        QVERIFY(!QFile::exists(target));
    }
}

QTEST_GUILESS_MAIN(ReleaseVerifierTest)
#include "ReleaseVerifierTest.moc"
