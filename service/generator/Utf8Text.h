#pragma once

#include <string>

// The little Unicode handling the generator needs for Spanish and Chinese text.
namespace Utf8Text {

std::u32string decode(const std::string& text); // malformed bytes become U+FFFD
std::string encode(const std::u32string& text);

// Letters and digits of the scripts in the content (ASCII and Latin with accents).
bool isLetter(char32_t c);

// UTF-16 code units of text[from, from + count), the unit of JavaScript string indexes.
int utf16Length(const std::u32string& text, std::size_t from, std::size_t count);

// The code point index at a UTF-16 offset.
std::size_t indexOfUtf16(const std::u32string& text, int offset);

// Breaks text into lines of at most `width` code points, at blanks where there are any.
std::string wrap(const std::string& text, std::size_t width);

} // namespace Utf8Text
