#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Byte-level helpers over OpenSSL; strings hold raw bytes.
namespace Crypto {

// Standard base64 with padding.
std::string base64Encode(std::string_view bytes);

// Strict standard base64 with padding; nullopt on any other character or a bad length.
std::optional<std::string> base64Decode(std::string_view text);

// HMAC-SHA1 of message under key: the 20 raw bytes.
std::string hmacSha1(std::string_view key, std::string_view message);

// Lower-case hex of `bytes` random bytes from the system's secure generator; empty when it fails.
std::string randomHex(std::size_t bytes);

} // namespace Crypto
