#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The program's own byte cipher for the sentence data files. Its layout is a file format:
// whatever one version writes, every later version must still read.
//
// Layout: version 0x03, one byte of CryptoFlag bits, then the enciphered body. The plain
// body is one random byte, the integrity block (none, a big-endian CRC-16 or a SHA-1
// digest) and the payload (qCompress format at level 9 when flagged). Each body byte is
// XORed with a key byte and with the previous cipher byte, so the random first byte
// changes every byte that follows it.
class FileCipher
{
public:
    enum CompressionMode
    {
        CompressWhenSmaller = 0,
        CompressAlways = 1,
        // any other value: never compress
    };
    enum IntegrityMode
    {
        IntegrityChecksum = 1,
        IntegrityHash = 2,
        // any other value: no integrity block
    };
    enum CryptoFlag
    {
        CryptoFlagNone = 0x00,
        CryptoFlagCompression = 0x01,
        CryptoFlagChecksum = 0x02,
        CryptoFlagHash = 0x04,
    };
    enum Error
    {
        ErrorNone = 0,
        ErrorNoKeySet = 1,
        ErrorUnknownVersion = 2,
        ErrorIntegrityFailed = 3,
    };

    static constexpr char Version = 0x03;
    // The largest plain text a compressed payload may declare. Longer declarations are
    // refused before anything is inflated: sentence files are kilobytes.
    static constexpr int MaximumPlainLength = 64 * 1024 * 1024;

    // Supplies the random first byte of every body.
    using RandomByteSource = std::function<quint8()>;

    // Both constructors seed the process's pseudo-random generator from the clock.
    FileCipher();
    explicit FileCipher(quint64 key);

    void setKey(quint64 key);
    quint64 key() const { return m_key; }

    void setCompressionMode(int mode) { m_compressionMode = mode; }
    int compressionMode() const { return m_compressionMode; }
    void setIntegrityMode(int mode) { m_integrityMode = mode; }
    int integrityMode() const { return m_integrityMode; }
    int lastError() const { return m_lastError; }

    // When set, decrypt refuses (lastError 3) a text whose flags lack the hash bit: for files
    // this program writes itself, which always carry the hash, a missing hash means damage.
    void setRequireHash(bool require) { m_requireHash = require; }

    // Replaces the process's generator as the source of the random byte (tests pin it to
    // get known cipher texts). An empty source restores the generator.
    void setRandomByteSource(RandomByteSource source) { m_randomByte = std::move(source); }

    QByteArray encrypt(const QByteArray& plain);
    QByteArray encrypt(const QString& plain);
    QByteArray decrypt(const QByteArray& cipher);

private:
    quint8 nextRandomByte() const;

    quint64 m_key = 0;
    QByteArray m_keyBytes;
    int m_compressionMode = CompressWhenSmaller;
    int m_integrityMode = IntegrityChecksum;
    int m_lastError = ErrorNone;
    bool m_requireHash = false;
    RandomByteSource m_randomByte;
};
