#pragma once

#include <cstddef>
#include <string_view>

// One "bytes=" range of a Range header, resolved against a body size. Players seek in media
// files with it.
struct ByteRange
{
    enum class Kind
    {
        Whole,         // no usable range: send everything with 200
        Partial,       // send [first, last] with 206
        Unsatisfiable, // 416
    };

    Kind kind = Kind::Whole;
    std::size_t first = 0;
    std::size_t last = 0;

    // Malformed headers and multi-range requests give Whole, as the standard allows.
    static ByteRange parse(std::string_view header, std::size_t size);
};
