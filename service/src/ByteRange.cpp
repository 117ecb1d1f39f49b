/*
 * Turns one Range header value into a ByteRange for a body of known size. The text after "bytes="
 * is split at its first dash, and each side is read as a decimal count by the local number helper.
 * The result is then clamped to the body or marked unsatisfiable, and anything unreadable falls
 * back to the whole body.
 */
#include "ByteRange.h"

#include <cctype>
#include <optional>

namespace {
std::optional<std::size_t> number(std::string_view text)
{
    // More than 18 digits is refused, so value * 10 + digit cannot overflow a 64-bit size_t; an
    // empty side also fails here.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::size_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value;
}
} // namespace

ByteRange ByteRange::parse(std::string_view header, std::size_t size)
{
    constexpr std::string_view unit = "bytes=";
    ByteRange whole;
    if (header.size() <= unit.size() || header.substr(0, unit.size()) != unit)
        return whole;
    const std::string_view spec = header.substr(unit.size());
    if (spec.find(',') != std::string_view::npos)
        return whole;
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos)
        return whole;
    const std::string_view from = spec.substr(0, dash);
    const std::string_view to = spec.substr(dash + 1);

    ByteRange range;
    range.kind = Kind::Partial;
    if (from.empty()) { // the last n bytes
        const auto count = number(to);
        if (!count)
            return whole;
        if (*count == 0 || size == 0)
            return {Kind::Unsatisfiable, 0, 0};
        // A suffix longer than the body selects all of it: "bytes=-500" on 1000 bytes gives
        // 500-999, and on 300 bytes gives 0-299.
        range.first = *count >= size ? 0 : size - *count;
        range.last = size - 1;
        return range;
    }
    const auto first = number(from);
    if (!first)
        return whole;
    std::size_t last = size == 0 ? 0 : size - 1;
    if (!to.empty()) {
        const auto given = number(to);
        if (!given || *given < *first)
            return whole;
        // An end past the body is cut to its last byte: "bytes=0-5000" on 1000 bytes gives 0-999.
        if (*given < last)
            last = *given;
    }
    if (*first >= size)
        return {Kind::Unsatisfiable, 0, 0};
    range.first = *first;
    range.last = last;
    return range;
}
