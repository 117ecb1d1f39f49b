/*
 * Wraps OpenSSL for base64 encoding, HMAC-SHA1 and random hex, and adds a hand-written strict
 * base64 decoder. Each function is independent and works on strings of raw bytes.
 */
#include "Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <vector>

namespace Crypto {

std::string base64Encode(std::string_view bytes)
{
    // Four characters per started group of three bytes, so 5 bytes need 8 characters; the result
    // is trimmed to the count EVP_EncodeBlock reports.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

namespace {
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

std::optional<std::string> base64Decode(std::string_view text)
{
    // Written by hand because EVP_DecodeBlock silently accepts blanks and loses the padding count.
    if (text.size() % 4 != 0)
        return std::nullopt;
    // Empty text passes the length check and decodes to an empty string.
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        // Padding is allowed only in the final quartet, and only in its third or fourth place.
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + static_cast<std::size_t>(j)];
            if (c == '=' && last && j >= 2) {
                values[j] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return std::nullopt; // data after padding
            values[j] = base64Value(c);
            if (values[j] < 0)
                return std::nullopt;
        }
        // Four 6-bit values form 24 bits. "QQ==" gives 16, 16, 0, 0, so triple is 0x410000, and
        // with two padding characters only the byte 0x41 ("A") is kept.
        const unsigned triple = (static_cast<unsigned>(values[0]) << 18) |
                                (static_cast<unsigned>(values[1]) << 12) |
                                (static_cast<unsigned>(values[2]) << 6) | static_cast<unsigned>(values[3]);
        out.push_back(static_cast<char>((triple >> 16) & 0xFF));
        if (padding < 2)
            out.push_back(static_cast<char>((triple >> 8) & 0xFF));
        if (padding < 1)
            out.push_back(static_cast<char>(triple & 0xFF));
    }
    return out;
}

std::string hmacSha1(std::string_view key, std::string_view message)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    // HMAC sets length to the digest size, 20 for SHA-1.
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string randomHex(std::size_t bytes)
{
    std::vector<unsigned char> buffer(bytes);
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1)
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char b : buffer) {
        // High nibble first: byte 0xA7 becomes "a7".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

} // namespace Crypto
