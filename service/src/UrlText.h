#pragma once

#include <optional>
#include <string>
#include <string_view>

// Request-target text helpers. Targets are the raw bytes of the request line.
namespace UrlText {

// Every valid %XX escape turned into its byte; '+' stays '+' (base64 values travel in queries).
std::string percentDecode(std::string_view text);

// The form a Qt client sees when it prints a URL: escapes of blanks, unreserved characters and
// non-ASCII bytes are decoded, delimiters and unsafe characters stay escaped (upper-case hex).
std::string prettyDecode(std::string_view text);

// The path of a target (before '?'), and the query (after the first '?', empty when absent).
std::string_view pathOf(std::string_view target);
std::string_view queryOf(std::string_view target);

// The raw (still escaped) value of the first `name=` member of a query.
std::optional<std::string_view> queryValue(std::string_view query, std::string_view name);

// Case-insensitive ASCII comparison helpers.
std::string toLower(std::string_view text);
bool startsWith(std::string_view text, std::string_view prefix);

} // namespace UrlText
