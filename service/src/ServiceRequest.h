#pragma once

#include <cstdint>
#include <string>

// What the handlers need of one HTTP request, free of the transport.
struct ServiceRequest
{
    std::string method; // upper-case verb, e.g. "GET"
    std::string target; // raw request target: path and query, still escaped
    std::string host;   // the Host header
    std::string authorization;
    std::string origin;
    std::string userAgent;
    std::string dravoUserAgent;
    std::string range;
    std::string body;
    bool tls = false;
    bool loopbackPeer = false;
    unsigned short localPort = 0;
    std::string localAddress;
    std::int64_t now = 0; // Unix seconds when the request arrived
};
