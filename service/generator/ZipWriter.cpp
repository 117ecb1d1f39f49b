/*
 * Builds an encrypted zip archive in memory and writes it to the file in one step. For each entry,
 * in the order it was added, write computes the CRC-32 of the raw data and keeps a raw deflate
 * result only if it is smaller. It then encrypts the bytes behind a 12-byte header using a new
 * PkwareCipher keyed by the password. Next it appends a local header, the name and the encrypted
 * bytes, and builds the matching central directory record, which stores where that local header
 * starts. The directory and the end record follow the last entry.
 */
#include "ZipWriter.h"

#include <zlib.h>

#include <array>
#include <fstream>

namespace {

// 2024-01-01 00:00:00 in MS-DOS form.
constexpr std::uint16_t dosDate = ((2024 - 1980) << 9) | (1 << 5) | 1;
constexpr std::uint16_t dosTime = 0;
// Bit 0 of the general purpose flags; it is set on every entry, because every entry is encrypted.
constexpr std::uint16_t flagEncrypted = 0x0001;
constexpr std::uint16_t methodStored = 0;
constexpr std::uint16_t methodDeflated = 8;
// Written as the version needed and as the low byte of the version made by.
constexpr std::uint16_t versionNeeded = 20;

// Takes a 32-bit value so that size casts need no narrowing, but writes only its low 16 bits.
void put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Built once, on the first call, as a function-local static, and looked up by the cipher's crc
// step.
const std::array<std::uint32_t, 256>& crcTable()
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// The traditional PKWARE stream cipher (APPNOTE.TXT section 6.1).
class PkwareCipher
{
public:
    explicit PkwareCipher(const std::string& password)
    {
        for (char c : password)
            update(static_cast<unsigned char>(c));
    }

    // The keystream byte comes from the keys before this byte is mixed in, and then the keys
    // absorb the plaintext. Bytes must therefore pass through in order, and one cipher serves
    // exactly one entry's header and data.
    unsigned char encrypt(unsigned char plain)
    {
        const unsigned char cipher = plain ^ keyStream();
        update(plain);
        return cipher;
    }

private:
    static std::uint32_t crc(std::uint32_t value, unsigned char byte)
    {
        return crcTable()[(value ^ byte) & 0xFF] ^ (value >> 8);
    }

    unsigned char keyStream() const
    {
        const std::uint32_t temp = (m_keys[2] | 2) & 0xFFFF;
        return static_cast<unsigned char>(((temp * (temp ^ 1)) >> 8) & 0xFF);
    }

    void update(unsigned char byte)
    {
        m_keys[0] = crc(m_keys[0], byte);
        m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
        m_keys[2] = crc(m_keys[2], static_cast<unsigned char>(m_keys[1] >> 24));
    }

    std::uint32_t m_keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// windowBits -15 produces raw deflate with no zlib header or trailer, the form that zip method 8
// stores. The output is sized with deflateBound so that a single Z_FINISH call can finish, and
// Z_STREAM_END confirms that it did.
bool deflateRaw(const std::string& data, std::string& out)
{
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out.resize(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}

} // namespace

ZipWriter::ZipWriter(std::string password) : m_password(std::move(password)) {}

void ZipWriter::add(const std::string& name, const std::string& data)
{
    // Copies the name and data; duplicate names are not detected, and entries are written in the
    // order they were added.
    m_entries.push_back({name, data});
}

bool ZipWriter::write(const std::filesystem::path& path, std::string* error) const
{
    std::string archive;
    std::string directory;
    for (const Entry& entry : m_entries) {
        const auto crc = static_cast<std::uint32_t>(::crc32(
            0L, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
        std::string packed;
        std::uint16_t method = methodDeflated;
        // Empty data is always stored, since no deflate output is shorter than zero bytes.
        if (!deflateRaw(entry.data, packed) || packed.size() >= entry.data.size()) {
            packed = entry.data;
            method = methodStored;
        }

        // Encryption header: eleven filler bytes and the high byte of the CRC, which readers
        // check to reject a wrong password. The filler is derived from the entry, not random,
        // so that builds are reproducible.
        PkwareCipher cipher(m_password);
        std::string encrypted;
        encrypted.reserve(12 + packed.size());
        // Seeded from the CRC and the name length, so equal data under names of equal length gives
        // the same filler; bits 16 to 23 of each step become one filler byte.
        std::uint32_t filler = crc ^ 0x9E3779B9u ^ static_cast<std::uint32_t>(entry.name.size());
        for (int i = 0; i < 11; ++i) {
            filler = filler * 1103515245u + 12345u;
            encrypted.push_back(static_cast<char>(cipher.encrypt(static_cast<unsigned char>(filler >> 16))));
        }
        // The twelfth header byte is the high byte of the CRC of the uncompressed data.
        encrypted.push_back(static_cast<char>(cipher.encrypt(static_cast<unsigned char>(crc >> 24))));
        for (char c : packed)
            encrypted.push_back(static_cast<char>(cipher.encrypt(static_cast<unsigned char>(c))));

        const auto offset = static_cast<std::uint32_t>(archive.size());
        put32(archive, 0x04034b50);
        put16(archive, versionNeeded);
        put16(archive, flagEncrypted);
        put16(archive, method);
        put16(archive, dosTime);
        put16(archive, dosDate);
        put32(archive, crc);
        // The compressed size includes the 12-byte header: 100 stored bytes give 112 here and 100
        // in the next field.
        put32(archive, static_cast<std::uint32_t>(encrypted.size()));
        put32(archive, static_cast<std::uint32_t>(entry.data.size()));
        put16(archive, static_cast<std::uint32_t>(entry.name.size()));
        put16(archive, 0);
        archive += entry.name;
        archive += encrypted;

        put32(directory, 0x02014b50);
        put16(directory, (3 << 8) | versionNeeded); // made on Unix
        put16(directory, versionNeeded);
        put16(directory, flagEncrypted);
        put16(directory, method);
        put16(directory, dosTime);
        put16(directory, dosDate);
        put32(directory, crc);
        put32(directory, static_cast<std::uint32_t>(encrypted.size()));
        put32(directory, static_cast<std::uint32_t>(entry.data.size()));
        put16(directory, static_cast<std::uint32_t>(entry.name.size()));
        put16(directory, 0);              // extra
        put16(directory, 0);              // comment
        put16(directory, 0);              // disk
        put16(directory, 0);              // internal attributes
        put32(directory, 0100644u << 16); // regular file, rw-r--r--
        put32(directory, offset);
        directory += entry.name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    // The entries on this disk and the total are the same count, written in 16 bits; with no
    // entries, the archive is only this 22-byte end record.
    put16(archive, static_cast<std::uint32_t>(m_entries.size()));
    put16(archive, static_cast<std::uint32_t>(m_entries.size()));
    put32(archive, static_cast<std::uint32_t>(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0);

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << archive;
    if (!out.flush()) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}
