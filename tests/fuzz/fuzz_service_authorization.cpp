// The sample service's authorization parsing and checking: the input up to the first
// newline is the Authorization header, the rest the request target it claims to sign.
#include "FuzzSupport.h"

#include "RequestVerifier.h"
#include "TokenStore.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TokenStore tokens;
    static const RequestVerifier verifier(tokens);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view header = input.substr(0, newline);
    const std::string_view target =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    RequestVerifier::parseAuthorization(header);
    const std::vector<std::string> texts = RequestVerifier::signedTexts(target, "127.0.0.1:8642", 8642);
    const Verification checked = verifier.verifyHeader(header, texts, 1700000000);
    // No token was ever issued here, so nothing can be accepted as a signed-in user.
    FUZZ_ASSERT(checked.userid.empty());
    verifier.verifyMediaTarget(target, 1700000000);
    return 0;
}
