/*
 * Converts between UTF-8 bytes and code points, counts the UTF-16 units that JavaScript string
 * offsets use, and wraps text. wrap works on decoded code points and encodes the result again, so
 * a break never splits a multibyte character.
 */
#include "Utf8Text.h"

namespace Utf8Text {

std::u32string decode(const std::string& text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80           ? 0
                          : (lead >> 5) == 0x6  ? 1
                          : (lead >> 4) == 0xE  ? 2
                          : (lead >> 3) == 0x1E ? 3
                                                : -1;
        // An unknown lead byte, such as a stray 10xxxxxx, or a sequence cut off by the end of the
        // text becomes U+FFFD and skips only that one byte.
        if (extra < 0 || i + static_cast<std::size_t>(extra) + 1 > text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = extra == 0   ? lead
                      : extra == 1 ? (lead & 0x1F)
                      : extra == 2 ? (lead & 0x0F)
                                   : (lead & 0x07);
        // Each continuation byte adds six low bits: "ñ" as C3 B1 starts at 0x03, then (0x03 << 6)
        // | 0x31 gives U+00F1.
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string encode(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool isLetter(char32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // Latin-1 supplement and Latin Extended-A/B letters (á, ñ, ü, …), without × and ÷.
    return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7;
}

// Code points above U+FFFF count as two units, and a range that runs past the end of text stops
// there.
int utf16Length(const std::u32string& text, std::size_t from, std::size_t count)
{
    int units = 0;
    for (std::size_t i = from; i < from + count && i < text.size(); ++i)
        units += text[i] > 0xFFFF ? 2 : 1;
    return units;
}

// Walks until the units counted reach offset. With U+1F600 followed by 'a', offset 1 gives index
// 1, after the pair; offsets past the end give text.size().
std::size_t indexOfUtf16(const std::u32string& text, int offset)
{
    std::size_t index = 0;
    int units = 0;
    while (index < text.size() && units < offset)
        units += text[index++] > 0xFFFF ? 2 : 1;
    return index;
}

std::string wrap(const std::string& text, std::size_t width)
{
    const std::u32string all = decode(text);
    std::u32string out;
    std::size_t lineStart = 0;
    std::size_t lastBlank = std::u32string::npos;
    for (char32_t c : all) {
        out.push_back(c);
        if (c == U' ')
            lastBlank = out.size() - 1;
        // Once the current line is longer than width, its last blank becomes the break; a blank at
        // the very start of the line doesn't count. Without a usable blank, the break goes in
        // before the code point just added. With width 3, "ab cd" becomes "ab\ncd".
        if (out.size() - lineStart > width) {
            if (lastBlank != std::u32string::npos && lastBlank > lineStart) {
                out[lastBlank] = U'\n';
                lineStart = lastBlank + 1;
            } else {
                out.insert(out.end() - 1, U'\n');
                lineStart = out.size() - 1;
            }
            lastBlank = std::u32string::npos;
        }
    }
    return encode(out);
}

} // namespace Utf8Text
