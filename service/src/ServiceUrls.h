#pragma once

#include "ServiceRequest.h"

#include <string>
#include <string_view>

namespace ServiceUrls {

// "scheme://host[:port]" as the client reached the service: the Host header when it is a
// plain host name or address, otherwise the address and port the request came in on.
std::string base(const ServiceRequest& request);

// True for a Host value made only of the characters host names, addresses and ports use.
bool isPlainHost(std::string_view host);

} // namespace ServiceUrls
