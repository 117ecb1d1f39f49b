/*
 * Reads and writes 16-bit mono PCM WAVE files, handling each file as a single byte string through
 * little-endian helpers. read walks the RIFF chunks after the 12-byte header, takes the format
 * from fmt and the samples from the first data chunk that follows it. write always emits a fixed
 * 44-byte header and then the samples.
 */
#include "WavFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {
std::uint32_t little32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t little16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void put32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void put16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}
} // namespace

bool WavFile::read(const std::filesystem::path& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // A missing or unreadable file reads as zero bytes and fails here.
    if (bytes.size() < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        *error = path.string() + " is not a WAVE file";
        return false;
    }
    bool haveFormat = false;
    // Each chunk is a 4-byte id, a 4-byte little-endian size and a body; the walk ends when fewer
    // than 8 bytes remain.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = little32(data + at + 4);
        const std::size_t body = at + 8;
        // espeak-ng may leave the size of a streamed data chunk unset; take what is there.
        const std::size_t available = std::min<std::size_t>(size, bytes.size() - body);
        if (std::memcmp(data + at, "fmt ", 4) == 0 && available >= 16) {
            const std::uint16_t format = little16(data + body);
            const std::uint16_t channels = little16(data + body + 2);
            // sampleRate is set before the format check, so a rejected file still changes it.
            sampleRate = static_cast<int>(little32(data + body + 4));
            const std::uint16_t bits = little16(data + body + 14);
            if (format != 1 || channels != 1 || bits != 16) {
                *error = path.string() + " is not 16-bit mono PCM";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(data + at, "data", 4) == 0) {
            // A data chunk that comes before any accepted fmt chunk ends the walk with the
            // no-PCM-data error.
            if (!haveFormat)
                break;
            // An odd trailing byte is dropped: 5 available bytes give 2 samples.
            samples.resize(available / 2);
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<std::int16_t>(little16(data + body + 2 * i));
            return true;
        }
        // Bodies are padded to an even length: a header at 36 with a 5-byte body puts the next
        // chunk at 44 + 5 + 1 = 50.
        at = body + available + (available & 1);
    }
    *error = path.string() + " has no PCM data";
    return false;
}

bool WavFile::write(const std::filesystem::path& path, std::string* error) const
{
    const auto dataSize = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out;
    out.reserve(44 + dataSize);
    out += "RIFF";
    // 36 counts the header bytes that follow this field; 1000 samples give dataSize 2000 and 2036
    // here, and at 22050 Hz the byte rate is 44100.
    put32(out, 36 + dataSize);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, static_cast<std::uint32_t>(sampleRate));
    put32(out, static_cast<std::uint32_t>(sampleRate * 2));
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataSize);
    for (std::int16_t sample : samples)
        put16(out, static_cast<std::uint16_t>(sample));
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out;
    // A file that failed to open sets failbit at the write above, so this one check reports open
    // and write failures alike.
    if (!file.flush()) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}
