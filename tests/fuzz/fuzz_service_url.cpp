// The sample service's request-target helpers.
#include "FuzzSupport.h"

#include "UrlText.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view target(reinterpret_cast<const char*>(data), size);
    // Decoding may only shrink the text, since each three-character escape becomes one byte, so
    // neither decoded form may be longer than the target.
    FUZZ_ASSERT(UrlText::percentDecode(target).size() <= target.size());
    FUZZ_ASSERT(UrlText::prettyDecode(target).size() <= target.size());
    const std::string_view path = UrlText::pathOf(target);
    const std::string_view query = UrlText::queryOf(target);
    FUZZ_ASSERT(path.size() + query.size() <= target.size());
    // The empty name checks that a lookup with no name also stays within the query.
    for (const char* name : {"token", "agent", "type", ""}) {
        if (const auto value = UrlText::queryValue(query, name))
            FUZZ_ASSERT(value->size() <= query.size());
    }
    FUZZ_ASSERT(UrlText::toLower(target).size() == target.size());
    UrlText::startsWith(target, "/api/");
    return 0;
}
