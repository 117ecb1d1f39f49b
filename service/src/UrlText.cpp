/*
 * Byte-level helpers for request targets: they split off the path and the query, find a query
 * member, and decode escapes in two ways that share escapeAt. percentDecode turns every valid
 * escape into its byte. prettyDecode decodes only a blank, unreserved ASCII or a byte of 0x80 and
 * above, and writes every other escape again in upper-case hex. An invalid escape is copied
 * literally by both.
 */
#include "UrlText.h"

#include <cctype>

namespace UrlText {

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes the escape at text[i] when it is valid; -1 otherwise.
int escapeAt(std::string_view text, std::size_t i)
{
    // An escape needs two characters after '%', so a '%' in either of the last two positions is
    // copied as it stands.
    if (text[i] != '%' || i + 2 >= text.size())
        return -1;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0)
        return -1;
    return high * 16 + low;
}

bool decodedInPrettyForm(int byte)
{
    const auto c = static_cast<unsigned char>(byte);
    if (c == ' ' || c >= 0x80)
        return true;
    // For example, "%41" becomes "A" and "%E4" becomes the byte 0xE4, while "%2f" stays escaped
    // and is written as "%2F".
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
} // namespace

std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int byte = escapeAt(text, i);
        if (byte >= 0) {
            out.push_back(static_cast<char>(byte));
            // This skips the two hex digits. An invalid sequence such as "%zz" is copied one
            // character at a time through the else branch.
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string prettyDecode(std::string_view text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int byte = escapeAt(text, i);
        if (byte < 0) {
            out.push_back(text[i]);
            continue;
        }
        if (decodedInPrettyForm(byte)) {
            out.push_back(static_cast<char>(byte));
        } else {
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0x0F]);
        }
        i += 2;
    }
    return out;
}

std::string_view pathOf(std::string_view target)
{
    const auto question = target.find('?');
    return question == std::string_view::npos ? target : target.substr(0, question);
}

std::string_view queryOf(std::string_view target)
{
    const auto question = target.find('?');
    return question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
}

std::optional<std::string_view> queryValue(std::string_view query, std::string_view name)
{
    std::size_t start = 0;
    // The "<=" test lets an empty query, and an empty member after a trailing '&', still be
    // examined once. The loop ends when start moves past the end.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view member = query.substr(start, end - start);
        // Matching needs '=' right after the name, so in "a=1&ab=2" the name "ab" yields "2" and
        // never matches the "a" member.
        if (member.size() > name.size() && member.compare(0, name.size(), name) == 0 &&
            member[name.size()] == '=')
            return member.substr(name.size() + 1);
        // A bare "flag" member yields an empty value, which differs from nullopt when the name is
        // absent.
        if (member == name)
            return std::string_view();
        start = end + 1;
    }
    return std::nullopt;
}

std::string toLower(std::string_view text)
{
    std::string out(text);
    // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values,
    // which it does not accept.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace UrlText
