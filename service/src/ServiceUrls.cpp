/*
 * Builds the scheme-and-authority prefix for URLs the service hands back. It uses the Host header
 * when that looks like a plain host name, and otherwise the local address and port the request
 * arrived on.
 */
#include "ServiceUrls.h"

#include <cctype>

namespace ServiceUrls {

bool isPlainHost(std::string_view host)
{
    if (host.empty() || host.size() > 255)
        return false;
    for (char c : host) {
        const auto u = static_cast<unsigned char>(c);
        // Brackets and colons are let through so "[::1]:8642" or "host:8642" count as plain.
        // Anything else falls back to the local address.
        if (!std::isalnum(u) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']')
            return false;
    }
    return true;
}

std::string base(const ServiceRequest& request)
{
    const std::string scheme = request.tls ? "https://" : "http://";
    if (isPlainHost(request.host))
        return scheme + request.host;
    std::string address = request.localAddress.empty() ? std::string("127.0.0.1") : request.localAddress;
    // IPv6 addresses need brackets before the port is added: "::1" with port 8642 gives
    // "[::1]:8642".
    if (address.find(':') != std::string::npos)
        address = "[" + address + "]";
    return scheme + address + ":" + std::to_string(request.localPort);
}

} // namespace ServiceUrls
