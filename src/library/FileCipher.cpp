#include "library/FileCipher.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QtEndian>

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {
constexpr int CompressionLevel = 9;
constexpr int KeySize = 8;
constexpr int HeaderSize = 2;
constexpr int ChecksumSize = 2;
constexpr int HashSize = 20;
// qCompress writes the uncompressed length as four big-endian bytes before the zlib stream.
constexpr int CompressedLengthSize = 4;

// Inflates the zlib stream of a qCompress payload into exactly declaredLength bytes. Unlike
// qUncompress it never grows its buffer past the declared length, so a stream that inflates
// to more than it declares is refused instead of filling memory.
bool inflateExactly(const uchar* stream, int streamLength, quint32 declaredLength, QByteArray& plain)
{
    plain = QByteArray(int(declaredLength), Qt::Uninitialized);
    z_stream inflater{};
    if (inflateInit(&inflater) != Z_OK)
        return false;
    inflater.next_in = const_cast<Bytef*>(stream);
    inflater.avail_in = uInt(streamLength);
    inflater.next_out = reinterpret_cast<Bytef*>(plain.data());
    inflater.avail_out = uInt(declaredLength);
    int result = inflate(&inflater, Z_FINISH);
    if (result == Z_BUF_ERROR && inflater.avail_out == 0) {
        // The output is full; the stream must end right here to match its declared length.
        Bytef probe;
        inflater.next_out = &probe;
        inflater.avail_out = 1;
        result = inflate(&inflater, Z_FINISH);
        if (inflater.avail_out == 0)
            result = Z_DATA_ERROR;
    }
    const bool complete = result == Z_STREAM_END && inflater.total_out == declaredLength;
    inflateEnd(&inflater);
    if (!complete)
        plain.clear();
    return complete;
}

quint16 checksumOf(const char* data, int size)
{
    return qChecksum(data, uint(size), Qt::ChecksumIso3309);
}

// plain[i] = cipher[i] ^ cipher[i - 1] ^ key[i % 8], with cipher[-1] = 0. Every plain byte
// depends only on two cipher bytes, so eight of them are done at once: the word at i XOR the
// word at i - 1 XOR the key, which lines up with the key for every i that is a multiple of 8.
void decipher(const uchar* in, uchar* out, int size, const uchar* key)
{
    const int head = qMin(size, KeySize);
    uchar previous = 0;
    for (int i = 0; i < head; ++i) {
        out[i] = in[i] ^ previous ^ key[i];
        previous = in[i];
    }
    quint64 keyWord;
    std::memcpy(&keyWord, key, KeySize);
    int i = KeySize;
    for (; i + KeySize <= size; i += KeySize) {
        quint64 current;
        quint64 before;
        std::memcpy(&current, in + i, KeySize);
        std::memcpy(&before, in + i - 1, KeySize);
        const quint64 plain = current ^ before ^ keyWord;
        std::memcpy(out + i, &plain, KeySize);
    }
    for (; i < size; ++i)
        out[i] = in[i] ^ in[i - 1] ^ key[i % KeySize];
}

// libcrypto's SHA-1 is several times faster than Qt's own where the processor has SHA
// instructions, which keeps reading a sentence file close to the cost of inflating it.
QByteArray hashOf(const char* data, int size)
{
    QByteArray digest(HashSize, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data, size_t(size), reinterpret_cast<unsigned char*>(digest.data()), &length, EVP_sha1(),
                   nullptr) == 1 &&
        length == HashSize)
        return digest;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(data, size);
    return hash.result();
}
} // namespace

FileCipher::FileCipher()
{
    std::srand(uint(QDateTime::currentMSecsSinceEpoch() & 0xFFFF));
}

FileCipher::FileCipher(quint64 key) : FileCipher()
{
    setKey(key);
}

void FileCipher::setKey(quint64 key)
{
    m_key = key;
    m_keyBytes.resize(KeySize);
    for (int i = 0; i < KeySize; ++i)
        m_keyBytes[i] = char((key >> (8 * i)) & 0xFF);
}

quint8 FileCipher::nextRandomByte() const
{
    return m_randomByte ? m_randomByte() : quint8(std::rand() & 0xFF);
}

QByteArray FileCipher::encrypt(const QString& plain)
{
    return encrypt(plain.toUtf8());
}

QByteArray FileCipher::encrypt(const QByteArray& plain)
{
    if (m_keyBytes.isEmpty()) {
        qWarning("No key set.");
        m_lastError = ErrorNoKeySet;
        return QByteArray();
    }

    char flags = CryptoFlagNone;
    QByteArray compressed;
    const QByteArray* payload = &plain;
    if (m_compressionMode == CompressAlways || m_compressionMode == CompressWhenSmaller) {
        compressed = qCompress(plain, CompressionLevel);
        if (m_compressionMode == CompressAlways || compressed.size() < plain.size()) {
            payload = &compressed;
            flags |= CryptoFlagCompression;
        }
    }

    QByteArray block;
    if (m_integrityMode == IntegrityChecksum) {
        flags |= CryptoFlagChecksum;
        block.resize(ChecksumSize);
        qToBigEndian(checksumOf(payload->constData(), payload->size()), block.data());
    } else if (m_integrityMode == IntegrityHash) {
        flags |= CryptoFlagHash;
        block = hashOf(payload->constData(), payload->size());
    }

    QByteArray result;
    result.reserve(HeaderSize + 1 + block.size() + payload->size());
    result.append(Version);
    result.append(flags);
    result.append(char(nextRandomByte()));
    result.append(block);
    result.append(*payload);

    auto body = reinterpret_cast<uchar*>(result.data()) + HeaderSize;
    const auto key = reinterpret_cast<const uchar*>(m_keyBytes.constData());
    const int size = result.size() - HeaderSize;
    uchar previous = 0;
    for (int i = 0; i < size; ++i) {
        previous = key[i % KeySize] ^ body[i] ^ previous;
        body[i] = previous;
    }

    m_lastError = ErrorNone;
    return result;
}

QByteArray FileCipher::decrypt(const QByteArray& cipher)
{
    if (m_keyBytes.isEmpty()) {
        qWarning("No key set.");
        m_lastError = ErrorNoKeySet;
        return QByteArray();
    }
    if (cipher.size() < HeaderSize + 1)
        return QByteArray();
    if (cipher.at(0) != Version) {
        m_lastError = ErrorUnknownVersion;
        qWarning("Invalid version or not a cyphertext.");
        return QByteArray();
    }
    const int flags = quint8(cipher.at(1));
    if (m_requireHash && !(flags & CryptoFlagHash)) {
        qWarning("FileCipher: the text carries no hash; refused.");
        m_lastError = ErrorIntegrityFailed;
        return QByteArray();
    }

    const int size = cipher.size() - HeaderSize;
    QByteArray body(size, Qt::Uninitialized);
    decipher(reinterpret_cast<const uchar*>(cipher.constData()) + HeaderSize,
             reinterpret_cast<uchar*>(body.data()), size,
             reinterpret_cast<const uchar*>(m_keyBytes.constData()));
    const auto out = reinterpret_cast<const uchar*>(body.constData());

    int offset = 1; // the random byte
    bool intact = true;
    if (flags & CryptoFlagChecksum) {
        if (size - offset < ChecksumSize) {
            intact = false;
        } else {
            const quint16 stored = qFromBigEndian<quint16>(out + offset);
            offset += ChecksumSize;
            intact = stored == checksumOf(body.constData() + offset, size - offset);
        }
    } else if (flags & CryptoFlagHash) {
        if (size - offset < HashSize) {
            intact = false;
        } else {
            const QByteArray stored = body.mid(offset, HashSize);
            offset += HashSize;
            intact = stored == hashOf(body.constData() + offset, size - offset);
        }
    }
    if (!intact) {
        qWarning("FileCipher: integrity check failed.");
        m_lastError = ErrorIntegrityFailed;
        return QByteArray();
    }

    if (flags & CryptoFlagCompression) {
        const int length = size - offset - CompressedLengthSize;
        const quint32 declared = length >= 0 ? qFromBigEndian<quint32>(out + offset) : 0;
        if (length < 0 || declared > MaximumPlainLength) {
            qWarning("FileCipher: compressed payload declares %u bytes; refused (limit %d).", declared,
                     MaximumPlainLength);
            m_lastError = ErrorIntegrityFailed;
            return QByteArray();
        }
        QByteArray plain;
        // qCompress writes empty data as the bare length 0, without a zlib stream.
        const bool bareEmpty = declared == 0 && length == 0;
        if (!bareEmpty && !inflateExactly(out + offset + CompressedLengthSize, length, declared, plain)) {
            qWarning("FileCipher: compressed payload is damaged.");
            m_lastError = ErrorIntegrityFailed;
            return QByteArray();
        }
        m_lastError = ErrorNone;
        return plain;
    }

    body.remove(0, offset);
    m_lastError = ErrorNone;
    return body;
}
