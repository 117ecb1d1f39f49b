/*
 * Tests FileCipher, whose output begins with a version byte and a flags byte and is keyed by a
 * 64-bit value. Known-answer vectors pin the exact output for each compression mode 0, 1 and 7 and
 * integrity mode 0, 1 and 2 under a fixed key and random byte. Other tests check round trips and
 * the byte-wise deciphering rule. They also check that a changed byte, a truncated integrity
 * block, an excessive declared length, a wrong version or a missing key each give an empty result,
 * a matching lastError and a warning. The last ones check that LibraryStorage's sentence-file
 * cipher and key stay fixed. cipherWith makes output deterministic by fixing the random byte
 * source.
 */
#include "library/FileCipher.h"
#include "library/LibraryStorage.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

namespace {
// Key and random byte the known-answer vectors were produced with; changing either invalidates
// every encrypt-side vector.
constexpr quint64 VectorKey = 0x0123456789ABCDEFull;
constexpr quint8 VectorRandomByte = 0xA5;

// The JSON-like fragment is repeated three times and mixes ASCII with multi-byte UTF-8 characters.
QByteArray vectorText()
{
    return QStringLiteral("[{\"index\":0,\"es\":\"Hola, ¿qué tal?\",\"zh\":\"你好\"},").repeated(3).toUtf8();
}

// Maps a vector row's name to its plain text; any name other than "text" or "short" gives an empty
// array, which the "empty" rows rely on.
QByteArray vectorPlain(const QByteArray& name)
{
    if (name == "text")
        return vectorText();
    if (name == "short")
        return QByteArrayLiteral("hola");
    return QByteArray();
}

// The random source returns the same byte on every call, so encrypt gives the same output each
// time and can be compared with stored hex.
FileCipher cipherWith(int compression, int integrity, quint8 randomByte)
{
    FileCipher cipher(VectorKey);
    cipher.setCompressionMode(compression);
    cipher.setIntegrityMode(integrity);
    cipher.setRandomByteSource([randomByte] { return randomByte; });
    return cipher;
}

// A cipher text of the wrong version, for setting lastError to 2.
const QByteArray WrongVersion = QByteArray::fromHex("020300");
} // namespace

class TestFileCipher : public QObject
{
    Q_OBJECT
private slots:
    void knownAnswers_data();
    void knownAnswers();
    void roundTrip_data();
    void roundTrip();
    void everyShortLength();
    void randomFirstByteChangesEveryBodyByte();
    void changedByteUnderHashFails();
    void changedByteUnderChecksumFails();
    void damagedCompressedPayloadFails();
    void declaredLengthIsBounded_data();
    void declaredLengthIsBounded();
    void requiredHash();
    void truncatedIntegrityBlockFails_data();
    void truncatedIntegrityBlockFails();
    void unknownVersion();
    void twoByteInputKeepsLastError_data();
    void twoByteInputKeepsLastError();
    void noKeySet();
    void shortInputStoredUncompressed();
    void textIsTakenAsUtf8();
    void sentenceFileKeyIsPinned();
    void sentenceFixtureDecrypts();
};

// The vectors come from tests/data/library/cipher_vectors.py, written from the file format
// alone. Decrypting them must work in every later version. The compressed rows also pin
// zlib's level-9 output: should a zlib upgrade change that, regenerate the encrypt side
// with the script; the decrypt side must never change.
void TestFileCipher::knownAnswers_data()
{
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("integrity");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    // Each row's name records both modes and the plain text's name, and the hex is turned into raw
    // bytes for comparison.
    auto addVector = [](int compression, int integrity, const char* name, const char* hex) {
        QTest::addRow("compression %d, integrity %d, %s", compression, integrity, name)
            << compression << integrity << vectorPlain(name) << QByteArray::fromHex(hex);
    };
    addVector(
        0, 1, "text",
        "03034ae86ce582c77801347277a8058ce4acee736ad166721b378ef10873dc563ce957a2bd8b5ced3e751f402fbaa6c6"
        "f85c19d8d39e6a92ba25e4f4f429e5b3ddfb29e4dcf5a81e");
    addVector(0, 1, "short", "03024af64faea68fcd");
    addVector(0, 1, "empty", "03024a872c");
    addVector(
        0, 2, "text",
        "03054ad89b8c3760e93de44e5aa0d817f6657cd5b1007e3b18196adfaeac65769f52f67274ad780ffcac09e9142f1aad"
        "46882e37cd7caf55c6332cab859e3d643c18ea828306c140f04ca8fb7e2ae6f77f6dcf25b33ace2b32c0");
    addVector(0, 2, "short", "03044a1e35b755c3d8e732d0cf18c85d7813b4000251e6cb87ea64");
    addVector(0, 2, "empty", "03044a5dcfe56c773f75976896a028f8bba2ddbfcc422c");
    addVector(
        0, 0, "text",
        "03014a872ca55e639a1051caabeec2ce40114cb3c8103d5520932e1172341a8bf9c09be9f28f1817b12209d808a4de3e"
        "b7baf5fcc4f09c474a96d24b4bd1fb998786fa97067c");
    addVector(0, 0, "short", "03004aef2bcec8");
    addVector(0, 0, "empty", "03004a");
    addVector(
        1, 1, "text",
        "03034ae86ce582c77801347277a8058ce4acee736ad166721b378ef10873dc563ce957a2bd8b5ced3e751f402fbaa6c6"
        "f85c19d8d39e6a92ba25e4f4f429e5b3ddfb29e4dcf5a81e");
    addVector(1, 1, "short", "03034ab765ec8bcee990a5a3c086a8e9cacf0ac6c8");
    addVector(1, 1, "empty", "03034a7b0e87e0a586");
    addVector(
        1, 2, "text",
        "03054ad89b8c3760e93de44e5aa0d817f6657cd5b1007e3b18196adfaeac65769f52f67274ad780ffcac09e9142f1aad"
        "46882e37cd7caf55c6332cab859e3d643c18ea828306c140f04ca8fb7e2ae6f77f6dcf25b33ace2b32c0");
    addVector(1, 2, "short",
              "03054a9fc9b9cc086feb6c3ddccb33c9c777e4abfc316b2e0d0ce7522361ce442e2bc40d8c04c6");
    addVector(1, 2, "empty", "03054a17d596892b4d46811dc50f730879bd900f3d5044012223cc");
    addVector(
        1, 0, "text",
        "03014a872ca55e639a1051caabeec2ce40114cb3c8103d5520932e1172341a8bf9c09be9f28f1817b12209d808a4de3e"
        "b7baf5fcc4f09c474a96d24b4bd1fb998786fa97067c");
    addVector(1, 0, "short", "03014a872ca5c6fb02c8efed0f82e5a4adade7");
    addVector(1, 0, "empty", "03014a872ca5c2");
    addVector(
        7, 1, "text",
        "03024a2ace1c00672d42c961b21944313e1d9729a013565b177af4159ed50d396fadeb06d9313a40416ca116d57e2344"
        "833f70585662271f104ade31f31417376c4f9a67e04b497f7e45880dc92c2a434083d36fb1fb35500767e4169f3a7f40"
        "0b28fd125d69ae0e8834f949ce1c00672d42c961b21944313e1d9729a013565b177af4159ed50d396fadeb06d9313a40"
        "416ca116d57e2344833f70585662271f10");
    addVector(7, 1, "short", "03024af64faea68fcd");
    addVector(7, 1, "empty", "03024a872c");
    addVector(
        7, 2, "text",
        "03044a61ee130bd806ce6886407ef41d073f2adcc942e3fda58600a36c809ff8e1d013fc32c88df2f3ba3a9b51f4b334"
        "a8d8424c4ee7f4d09fa16c8d04f7f89f86a5aeded5b97b8382fe3dab7bd0def5b2d641ae3f86cdaaec9e53a42dece4cd"
        "8fa26d62768e9c1a90b12a8641f7b2dbdaa126c958f370880befa5d55ca8e3fda58600a36c809ff8e1d013fc32c88df2"
        "f3ba3a9b51f4b334a8d8424c4ee7f4d09fa16c8d04f7f89f86a5aeded5b97b8382fe3d");
    addVector(7, 2, "short", "03044a1e35b755c3d8e732d0cf18c85d7813b4000251e6cb87ea64");
    addVector(7, 2, "empty", "03044a5dcfe56c773f75976896a028f8bba2ddbfcc422c");
    addVector(
        7, 0, "text",
        "03004adc0ca7a982c5a136d948f1badd9be924d35a9b93baf8d51a1501f9eb6de7c65df13680c5acadd651be2f8407ff"
        "7c98d2a22bdf948ad2f177d41bf7e88f96a7648b45bffa8584cd4dec2683c443dfaf353b399083a7e8d61bfa73808fe8"
        "f1d2d9a9a2ce0cf4f5894adc0ca7a982c5a136d948f1badd9be924d35a9b93baf8d51a1501f9eb6de7c65df13680c5ac"
        "add651be2f8407ff7c98d2a22bdf94");
    addVector(7, 0, "short", "03004aef2bcec8");
    addVector(7, 0, "empty", "03004a");
}

void TestFileCipher::knownAnswers()
{
    QFETCH(int, compression);
    QFETCH(int, integrity);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);

    // The output is compared as hex so that a mismatch shows readable bytes.
    FileCipher encrypting = cipherWith(compression, integrity, VectorRandomByte);
    QCOMPARE(encrypting.encrypt(plain).toHex(), cipher.toHex());
    QCOMPARE(encrypting.lastError(), int(FileCipher::ErrorNone));

    // Decryption ignores the modes: the flags byte says what was done.
    FileCipher decrypting(VectorKey);
    QCOMPARE(decrypting.decrypt(cipher), plain);
    QCOMPARE(decrypting.lastError(), int(FileCipher::ErrorNone));
}

void TestFileCipher::roundTrip_data()
{
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("integrity");
    QTest::addColumn<QByteArray>("plain");

    // Noise from a generator seeded with 7 is the same in every run, so a failing row can be
    // reproduced.
    QByteArray noise(300000, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : noise)
        byte = char(generator.bounded(256));
    // The explicit length keeps the embedded zero bytes that a plain C string would end at.
    const QByteArray withZeros = QByteArray("a\0b\0\0c", 6);
    const QByteArray large = vectorText().repeated(20000);

    // 3 compression modes times 3 integrity modes times 5 plain texts make 45 rows.
    for (int compression : {0, 1, 7}) {
        for (int integrity : {1, 2, 0}) {
            QTest::addRow("%d/%d empty", compression, integrity) << compression << integrity << QByteArray();
            QTest::addRow("%d/%d one byte", compression, integrity)
                << compression << integrity << QByteArray("x");
            QTest::addRow("%d/%d zeros", compression, integrity) << compression << integrity << withZeros;
            QTest::addRow("%d/%d noise", compression, integrity) << compression << integrity << noise;
            QTest::addRow("%d/%d large text", compression, integrity) << compression << integrity << large;
        }
    }
}

void TestFileCipher::roundTrip()
{
    QFETCH(int, compression);
    QFETCH(int, integrity);
    QFETCH(QByteArray, plain);

    // No random byte source is set here, so the default source is used and only the round trip,
    // not the exact bytes, is checked.
    FileCipher cipher(0xFEDCBA9876543210ull);
    cipher.setCompressionMode(compression);
    cipher.setIntegrityMode(integrity);
    const QByteArray enciphered = cipher.encrypt(plain);
    QCOMPARE(enciphered.at(0), FileCipher::Version);
    QCOMPARE(cipher.decrypt(enciphered), plain);
    QCOMPARE(cipher.lastError(), int(FileCipher::ErrorNone));

    // Every byte of this key differs, so every payload byte deciphers differently.
    FileCipher otherKey(0xFEDCBA9876543210ull ^ 0x5A5A5A5A5A5A5A5Aull);
    const QByteArray wrong = otherKey.decrypt(enciphered);
    // With a checksum or hash the wrong key must be detected. Without one, only a mismatch is
    // required, and an empty plain text is skipped because it deciphers to empty under any key.
    if (integrity == 1 || integrity == 2)
        QCOMPARE(otherKey.lastError(), int(FileCipher::ErrorIntegrityFailed));
    else if (!plain.isEmpty())
        QVERIFY(wrong != plain);
}

void TestFileCipher::everyShortLength()
{
    // Deciphering works a word at a time; every split into head, words and tail must agree
    // with the byte-wise definition.
    FileCipher cipher = cipherWith(7, 0, 0x3C);
    QByteArray plain;
    for (int length = 0; length <= 40; ++length) {
        const QByteArray enciphered = cipher.encrypt(plain);
        QCOMPARE(enciphered.size(), 3 + length);
        QByteArray expected;
        uchar previous = 0;
        for (int i = 2; i < enciphered.size(); ++i) {
            const uchar stored = uchar(enciphered.at(i));
            // Each stored byte is XORed with the previous stored byte and the key byte for
            // position (i - 2) mod 8, lowest key byte first. At i = 2: 0x3C XOR 0 XOR 0xEF gives
            // 0xD3 stored, and the next position uses key byte 0xCD.
            expected.append(char(stored ^ previous ^ uchar((VectorKey >> (8 * ((i - 2) % 8))) & 0xFF)));
            previous = stored;
        }
        // The first deciphered byte is the random byte 0x3C, followed by the plain text.
        QCOMPARE(expected, char(0x3C) + plain);
        QCOMPARE(cipher.decrypt(enciphered), plain);
        // Lengths 0 to 40 cover empty input, partial words and several whole 8-byte words with and
        // without a tail.
        plain.append(char('a' + length));
    }
}

void TestFileCipher::randomFirstByteChangesEveryBodyByte()
{
    for (int integrity : {0, 1, 2}) {
        FileCipher first = cipherWith(1, integrity, 0x11);
        FileCipher second = cipherWith(1, integrity, 0x22);
        const QByteArray a = first.encrypt(vectorText());
        const QByteArray b = second.encrypt(vectorText());
        QCOMPARE(a.size(), b.size());
        // The version and flags bytes do not depend on the random byte; every byte from index 2 on
        // must differ.
        QCOMPARE(a.left(2), b.left(2));
        // By the rule checked in everyShortLength, the difference 0x11 XOR 0x22 = 0x33 at the
        // random byte carries through the chaining into every later stored byte.
        for (int i = 2; i < a.size(); ++i)
            QVERIFY2(a.at(i) != b.at(i), qPrintable(QStringLiteral("byte %1 is equal").arg(i)));
        QCOMPARE(first.decrypt(a), vectorText());
        // The random byte is read from the cipher text, so a cipher whose source gave 0x11 still
        // decrypts output made with 0x22.
        QCOMPARE(first.decrypt(b), vectorText());
    }
}

void TestFileCipher::changedByteUnderHashFails()
{
    FileCipher cipher = cipherWith(1, 2, 0x5E);
    const QByteArray enciphered = cipher.encrypt(vectorText());
    // Every byte from the random byte to the end is damaged in turn; indices 0 and 1, version and
    // flags, are left alone.
    for (int i = 2; i < enciphered.size(); ++i) {
        QByteArray damaged = enciphered;
        damaged[i] = char(damaged.at(i) ^ 0x40);
        QTest::ignoreMessage(QtWarningMsg, "FileCipher: integrity check failed.");
        QVERIFY(cipher.decrypt(damaged).isEmpty());
        QCOMPARE(cipher.lastError(), int(FileCipher::ErrorIntegrityFailed));
    }
}

void TestFileCipher::changedByteUnderChecksumFails()
{
    // Same walk as for the hash, but flipping only the lowest bit, the smallest change a checksum
    // must catch.
    FileCipher cipher = cipherWith(7, 1, 0x5E);
    const QByteArray enciphered = cipher.encrypt(vectorText());
    for (int i = 2; i < enciphered.size(); ++i) {
        QByteArray damaged = enciphered;
        damaged[i] = char(damaged.at(i) ^ 0x01);
        QTest::ignoreMessage(QtWarningMsg, "FileCipher: integrity check failed.");
        QVERIFY(cipher.decrypt(damaged).isEmpty());
        QCOMPARE(cipher.lastError(), int(FileCipher::ErrorIntegrityFailed));
    }
}

void TestFileCipher::damagedCompressedPayloadFails()
{
    // Without an integrity block, a damaged zlib stream must not pass for an empty text.
    FileCipher cipher = cipherWith(1, 0, 0x5E);
    QByteArray enciphered = cipher.encrypt(vectorText());
    const int middle = enciphered.size() / 2;
    // All bits of the middle byte are flipped, inside the compressed stream, and no integrity
    // block is there to catch it first.
    enciphered[middle] = char(enciphered.at(middle) ^ 0xFF);
    QTest::ignoreMessage(QtWarningMsg, "FileCipher: compressed payload is damaged.");
    QVERIFY(cipher.decrypt(enciphered).isEmpty());
    QCOMPARE(cipher.lastError(), int(FileCipher::ErrorIntegrityFailed));
}

void TestFileCipher::declaredLengthIsBounded_data()
{
    QTest::addColumn<quint32>("declared");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("warning");
    const QByteArray text = vectorText();
    // qCompress puts a 4-byte length before the zlib stream; mid(4) drops it so each row can
    // prefix its own declared length.
    const QByteArray stream = qCompress(text, 9).mid(4);
    // 32 MiB of one repeated byte compresses into a small stream that inflates far beyond a
    // declared 1000 bytes.
    const QByteArray bomb = qCompress(QByteArray(32 * 1024 * 1024, 'a'), 9).mid(4);
    QTest::newRow("1 GB declared") << quint32(1u << 30) << stream << "declares 1073741824 bytes";
    // The warning text shows that MaximumPlainLength plus one is 67108865, so the largest accepted
    // declaration is one byte less.
    QTest::newRow("just over the bound")
        << quint32(FileCipher::MaximumPlainLength + 1) << stream << "declares 67108865 bytes";
    QTest::newRow("inflates past its declaration")
        << quint32(1000) << bomb << "compressed payload is damaged";
    // One byte more is declared than the stream inflates to, so the inflated length falls short of
    // the declaration.
    QTest::newRow("inflates short of it")
        << quint32(text.size() + 1) << stream << "compressed payload is damaged";
    // A reasonable length with no stream behind it must also be rejected, not taken as an empty
    // text.
    QTest::newRow("no stream") << quint32(5) << QByteArray() << "compressed payload is damaged";
}

// A declared length is checked before anything is allocated, and never trusted further.
void TestFileCipher::declaredLengthIsBounded()
{
    QFETCH(quint32, declared);
    QFETCH(QByteArray, stream);
    QFETCH(QString, warning);
    FileCipher cipher = cipherWith(1, 2, 0x11);
    // Encrypt a payload that is already "compressed", with compression switched off, then
    // set the flag: the cipher text then carries exactly this declaration and stream.
    QByteArray payload(4, Qt::Uninitialized);
    // The declared length is written big-endian in the first 4 bytes, ahead of the stream.
    qToBigEndian(declared, payload.data());
    payload += stream;
    cipher.setCompressionMode(7);
    QByteArray enciphered = cipher.encrypt(payload);
    // Index 1 is the flags byte; setting the compression flag after encrypting makes decrypt
    // inflate the payload it was given.
    enciphered[1] = char(enciphered.at(1) | FileCipher::CryptoFlagCompression);
    // warning is matched as a regular expression, so a fragment of the message is enough.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QVERIFY(cipher.decrypt(enciphered).isEmpty());
    QCOMPARE(cipher.lastError(), int(FileCipher::ErrorIntegrityFailed));
}

void TestFileCipher::requiredHash()
{
    // The sentence-file cipher round-trips its own output first, so the refusals below come from
    // the missing hash, not from the key.
    FileCipher cipher = LibraryStorage::sentenceFileCipher();
    const QByteArray text("{\"sentences\":[]}");
    QCOMPARE(cipher.decrypt(cipher.encrypt(text)), text);
    for (int integrity : {0, 1}) {
        // The writer shares the sentence-file key but uses integrity 0 or 1; its own output
        // decrypts with it, yet the sentence cipher refuses it.
        FileCipher writer(LibraryStorage::sentenceFileKey());
        writer.setIntegrityMode(integrity);
        const QByteArray enciphered = writer.encrypt(text);
        QCOMPARE(writer.decrypt(enciphered), text);
        QTest::ignoreMessage(QtWarningMsg, "FileCipher: the text carries no hash; refused.");
        QVERIFY(cipher.decrypt(enciphered).isEmpty());
        QCOMPARE(cipher.lastError(), int(FileCipher::ErrorIntegrityFailed));
    }
}

void TestFileCipher::truncatedIntegrityBlockFails_data()
{
    QTest::addColumn<int>("integrity");
    QTest::addColumn<int>("keep");
    // Keep counts bytes kept from the start: 3 leaves version, flags and random byte only; 4 adds
    // one byte of the checksum.
    QTest::newRow("checksum, random byte only") << 1 << 3;
    QTest::newRow("checksum, one byte of it") << 1 << 4;
    QTest::newRow("hash, random byte only") << 2 << 3;
    // 22 kept bytes leave 19 bytes of the hash after the 3-byte header.
    QTest::newRow("hash, 19 bytes of it") << 2 << 22;
}

void TestFileCipher::truncatedIntegrityBlockFails()
{
    QFETCH(int, integrity);
    QFETCH(int, keep);
    FileCipher cipher = cipherWith(7, integrity, 0x5E);
    // Encrypting empty input with compression off makes the integrity block follow the header
    // directly, so keep cuts into that block.
    const QByteArray truncated = cipher.encrypt(QByteArray()).left(keep);
    QCOMPARE(truncated.size(), keep);
    QTest::ignoreMessage(QtWarningMsg, "FileCipher: integrity check failed.");
    QVERIFY(cipher.decrypt(truncated).isEmpty());
    QCOMPARE(cipher.lastError(), int(FileCipher::ErrorIntegrityFailed));
}

void TestFileCipher::unknownVersion()
{
    FileCipher cipher(VectorKey);
    QByteArray enciphered = cipher.encrypt(vectorText());
    // A valid cipher text with only its version byte changed must be refused before anything else
    // is checked.
    enciphered[0] = 0x02;
    QTest::ignoreMessage(QtWarningMsg, "Invalid version or not a cyphertext.");
    QVERIFY(cipher.decrypt(enciphered).isEmpty());
    QCOMPARE(cipher.lastError(), int(FileCipher::ErrorUnknownVersion));

    QTest::ignoreMessage(QtWarningMsg, "Invalid version or not a cyphertext.");
    QVERIFY(cipher.decrypt(WrongVersion).isEmpty());
    QCOMPARE(cipher.lastError(), int(FileCipher::ErrorUnknownVersion));
}

void TestFileCipher::twoByteInputKeepsLastError_data()
{
    QTest::addColumn<QByteArray>("previous");
    QTest::addColumn<int>("previousError");
    FileCipher cipher(VectorKey);
    QTest::newRow("after success") << cipher.encrypt(QByteArrayLiteral("abc")) << int(FileCipher::ErrorNone);
    // The previous error is either success or an unknown version, so the rows can tell whether the
    // short input changed it.
    QTest::newRow("after wrong version") << WrongVersion << int(FileCipher::ErrorUnknownVersion);
}

void TestFileCipher::twoByteInputKeepsLastError()
{
    QFETCH(QByteArray, previous);
    QFETCH(int, previousError);
    FileCipher cipher(VectorKey);
    if (previousError == FileCipher::ErrorUnknownVersion)
        QTest::ignoreMessage(QtWarningMsg, "Invalid version or not a cyphertext.");
    cipher.decrypt(previous);
    QCOMPARE(cipher.lastError(), previousError);

    // Inputs of 2, 1 and 0 bytes return empty and leave lastError as it was; even a lone 0x02 is
    // not reported as an unknown version.
    for (const QByteArray& tooShort :
         {QByteArray::fromHex("0305"), QByteArray::fromHex("02"), QByteArray()}) {
        QVERIFY(cipher.decrypt(tooShort).isEmpty());
        QCOMPARE(cipher.lastError(), previousError);
    }
}

void TestFileCipher::noKeySet()
{
    FileCipher cipher;
    // A default-constructed cipher reports key 0 yet counts as having no key, unlike one given 0
    // through setKey.
    QCOMPARE(cipher.key(), quint64(0));
    QTest::ignoreMessage(QtWarningMsg, "No key set.");
    QVERIFY(cipher.encrypt(QByteArrayLiteral("abc")).isEmpty());
    QCOMPARE(cipher.lastError(), int(FileCipher::ErrorNoKeySet));

    FileCipher keyed(VectorKey);
    const QByteArray enciphered = keyed.encrypt(QByteArrayLiteral("abc"));
    QTest::ignoreMessage(QtWarningMsg, "No key set.");
    QVERIFY(cipher.decrypt(enciphered).isEmpty());
    QCOMPARE(cipher.lastError(), int(FileCipher::ErrorNoKeySet));

    // A key of 0 is a key like any other.
    cipher.setKey(0);
    // After setKey(0) both directions work and lastError returns to ErrorNone.
    QCOMPARE(cipher.decrypt(cipher.encrypt(QByteArrayLiteral("abc"))), QByteArrayLiteral("abc"));
    QCOMPARE(cipher.lastError(), int(FileCipher::ErrorNone));
}

void TestFileCipher::shortInputStoredUncompressed()
{
    FileCipher cipher(VectorKey);
    // The defaults are compress-when-smaller with a checksum, as the flags bytes below show.
    QCOMPARE(cipher.compressionMode(), int(FileCipher::CompressWhenSmaller));
    QCOMPARE(cipher.integrityMode(), int(FileCipher::IntegrityChecksum));
    // Four bytes of "hola" are not made smaller by compression, so only the checksum flag is set;
    // the longer repeated text gets the compression flag too.
    QCOMPARE(quint8(cipher.encrypt(QByteArrayLiteral("hola")).at(1)), quint8(FileCipher::CryptoFlagChecksum));
    QCOMPARE(quint8(cipher.encrypt(vectorText()).at(1)),
             quint8(FileCipher::CryptoFlagChecksum | FileCipher::CryptoFlagCompression));
}

void TestFileCipher::textIsTakenAsUtf8()
{
    FileCipher cipher = cipherWith(0, 2, 0x01);
    const QString text = QStringLiteral("¿Qué tal? 你好");
    // A second cipher built with the same random byte gives a comparable output: encrypting the
    // QString must equal encrypting its UTF-8 bytes.
    QCOMPARE(cipher.encrypt(text), cipherWith(0, 2, 0x01).encrypt(text.toUtf8()));
    QCOMPARE(QString::fromUtf8(cipher.decrypt(cipher.encrypt(text))), text);
}

void TestFileCipher::sentenceFileKeyIsPinned()
{
    // Every ".bin" file ever written depends on this value.
    QCOMPARE(LibraryStorage::sentenceFileKey(), quint64(0x2B8E49D76D1FA3C5ull));
    // The sentence cipher always compresses and adds a hash; its output for "{}" must start with
    // version byte 0x03 and flags byte 0x05.
    FileCipher cipher = LibraryStorage::sentenceFileCipher();
    QCOMPARE(cipher.compressionMode(), int(FileCipher::CompressAlways));
    QCOMPARE(cipher.integrityMode(), int(FileCipher::IntegrityHash));
    QVERIFY(cipher.encrypt(QByteArrayLiteral("{}")).startsWith(QByteArray::fromHex("0305")));
}

void TestFileCipher::sentenceFixtureDecrypts()
{
    QFile fixture(TestEnvironment::dataPath(QStringLiteral("library/sentence.bin")));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    FileCipher cipher = LibraryStorage::sentenceFileCipher();
    // The stored fixture must decrypt with the current sentence cipher to the exact JSON below,
    // accented and inverted punctuation included.
    const QByteArray plain = cipher.decrypt(fixture.readAll());
    QCOMPARE(cipher.lastError(), int(FileCipher::ErrorNone));
    QCOMPARE(QString::fromUtf8(plain),
             QStringLiteral("{\"sentences\":[{\"start\":0,\"text\":\"Buenos días\"},"
                            "{\"start\":1500,\"text\":\"¿Cómo estás?\"}]}"));
}

QTEST_GUILESS_MAIN(TestFileCipher)
#include "test_file_cipher.moc"
