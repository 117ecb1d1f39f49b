// The sample service's Range header parser: the first 4 bytes are the body size.
#include "FuzzSupport.h"

#include "ByteRange.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::size_t bodySize = std::size_t(data[0]) | std::size_t(data[1]) << 8 |
                                 std::size_t(data[2]) << 16 | std::size_t(data[3]) << 24;
    const std::string_view header(reinterpret_cast<const char*>(data) + 4, size - 4);
    const ByteRange range = ByteRange::parse(header, bodySize);
    if (range.kind == ByteRange::Kind::Partial)
        FUZZ_ASSERT(range.first <= range.last && range.last < bodySize);
    return 0;
}
