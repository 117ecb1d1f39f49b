// The sample service's request head parsing: Boost.Beast's parser with the service's own
// limits, then the fields as the session hands them on.
#include "FuzzSupport.h"

#include "ByteRange.h"
#include "HttpSession.h"
#include "RequestVerifier.h"
#include "UrlText.h"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace http = boost::beast::http;

// The bytes go to the parser in a loop because one put call may take only part of the buffer. A
// call that takes nothing means the parser wants more than is left, so the loop ends there.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    http::request_parser<http::string_body> parser;
    parser.header_limit(HttpSession::headerLimit);
    parser.body_limit(HttpSession::bodyLimit);
    // In eager mode a put call goes on from the header into the body, so one buffer can complete
    // the whole message.
    parser.eager(true);
    boost::beast::error_code error;
    std::size_t used = 0;
    while (used < size && !error && !parser.is_done()) {
        const std::size_t taken = parser.put(boost::asio::buffer(data + used, size - used), error);
        if (taken == 0)
            break;
        used += taken;
    }
    // Without a complete header there are no fields to hand on, so such inputs end here.
    if (!parser.is_header_done())
        return 0;
    FUZZ_ASSERT(used <= size);
    const auto& message = parser.get();
    auto field = [&message](const char* name) {
        const auto found = message.find(name);
        return found == message.end() ? std::string() : std::string(found->value());
    };
    const std::string target(message.target());
    const std::string host = field("Host");
    RequestVerifier::signedTexts(target, host, 8642);
    RequestVerifier::parseAuthorization(field("Authorization"));
    UrlText::pathOf(target);
    // The Range field is parsed against a body of 4096 bytes, so an accepted partial range must
    // end below that.
    const ByteRange range = ByteRange::parse(field("Range"), 4096);
    if (range.kind == ByteRange::Kind::Partial)
        FUZZ_ASSERT(range.last < 4096);
    if (parser.is_done())
        FUZZ_ASSERT(message.body().size() <= HttpSession::bodyLimit);
    return 0;
}
