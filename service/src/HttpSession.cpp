/*
 * Runs one connection as a chain of asynchronous steps, each keeping the session alive through
 * shared_from_this. The chain detects TLS, handshakes if needed, and reads a request into a
 * ServiceRequest for the Router. It then writes the answer and loops back to reading while
 * keep-alive holds. Small answers and HEAD go out as one string-body message. File bodies and
 * faulted deliveries go out as an empty-body header followed by raw pieces, so the body can be cut
 * or paused part-way. onWritten resets the per-response members before the next read.
 */
#include "HttpSession.h"

#include "Router.h"
#include "ServiceRequest.h"

#include <boost/asio/write.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/detect_ssl.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <chrono>
#include <ctime>
#include <exception>
#include <iostream>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;

namespace {

// idleTimeout covers the wait for first bytes, the handshake and each request read. writeTimeout
// is renewed before every write, so it bounds one piece, not a whole body.
constexpr std::chrono::seconds idleTimeout{30};
constexpr std::chrono::seconds writeTimeout{60};
// A slow body is split into 8 equal stretches with a pause after each one but the last. File data
// is read and written at most 64 KiB at a time.
constexpr std::uint64_t slowPieces = 8;
constexpr std::uint64_t filePieceSize = 64 * 1024;

// A missing header yields an empty string rather than an error.
std::string fieldText(const http::request<http::string_body>& request, beast::string_view name)
{
    const auto found = request.find(name);
    return found == request.end() ? std::string() : std::string(found->value());
}

template <class Message> void copyHeaders(const ServiceResponse& from, Message& to)
{
    // Headers use insert, not set, so repeated names such as several Set-Cookie lines all go out.
    to.set(http::field::server, "miravela-service");
    if (!from.contentType.empty())
        to.set(http::field::content_type, from.contentType);
    for (const auto& [name, value] : from.headers)
        to.insert(name, value);
}

} // namespace

// m_pause takes the plain stream's executor here, because m_plain is emptied later when the
// connection turns out to be TLS.
HttpSession::HttpSession(net::ip::tcp::socket&& socket, ssl::context& tlsContext, Router& router,
                         bool logRequests)
    : m_tlsContext(tlsContext), m_router(router), m_logRequests(logRequests),
      m_plain(std::make_unique<beast::tcp_stream>(std::move(socket))), m_pause(m_plain->get_executor())
{}

template <class Operation> void HttpSession::withStream(Operation&& operation)
{
    if (m_tls)
        operation(*m_secure);
    else
        operation(*m_plain);
}

beast::tcp_stream& HttpSession::tcp()
{
    // The TCP layer under whichever stream is active, used for timeouts, endpoints and cut().
    return m_tls ? beast::get_lowest_layer(*m_secure) : *m_plain;
}

void HttpSession::start()
{
    // Detection reads into m_buffer, and those bytes are kept for the handshake or the first
    // request.
    m_plain->expires_after(idleTimeout);
    beast::async_detect_ssl(*m_plain, m_buffer,
                            beast::bind_front_handler(&HttpSession::onDetected, shared_from_this()));
}

void HttpSession::onDetected(beast::error_code ec, bool tls)
{
    if (ec)
        return; // closed or timed out before saying anything
    if (!tls) {
        readRequest();
        return;
    }
    m_tls = true;
    // Moving the tcp_stream into the TLS stream leaves m_plain hollow, so it is reset and every
    // later step goes through m_secure.
    m_secure = std::make_unique<TlsStream>(std::move(*m_plain), m_tlsContext);
    m_plain.reset();
    beast::get_lowest_layer(*m_secure).expires_after(idleTimeout);
    // The bytes the detection read already belong to the handshake.
    m_secure->async_handshake(ssl::stream_base::server, m_buffer.data(),
                              beast::bind_front_handler(&HttpSession::onHandshake, shared_from_this()));
}

void HttpSession::onHandshake(beast::error_code ec, std::size_t bytesUsed)
{
    if (ec) {
        if (m_logRequests)
            std::cerr << "miravela-service: TLS handshake failed: " << ec.message() << std::endl;
        return;
    }
    // The handshake consumed only bytesUsed of the buffer. Anything after that stays in m_buffer
    // for the HTTP parser.
    m_buffer.consume(bytesUsed);
    readRequest();
}

void HttpSession::readRequest()
{
    // A beast parser handles one message, so each request gets a fresh one. Exceeding a limit
    // fails the read with header_limit or body_limit.
    m_parser.emplace();
    m_parser->header_limit(headerLimit);
    m_parser->body_limit(bodyLimit);
    tcp().expires_after(idleTimeout);
    withStream([this](auto& stream) {
        http::async_read(stream, m_buffer, *m_parser,
                         beast::bind_front_handler(&HttpSession::onRead, shared_from_this()));
    });
}

void HttpSession::onRead(beast::error_code ec, std::size_t)
{
    // The client left or went idle, so nothing is answered.
    if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
        ec == beast::error::timeout) {
        close();
        return;
    }
    if (ec) {
        // Only errors in the HTTP error category, meaning parse failures and limits, get an
        // answer. Transport errors just close.
        if (ec.category() == http::make_error_code(http::error::bad_target).category())
            answerParseError(ec);
        else
            close();
        return;
    }

    const http::request<http::string_body>& message = m_parser->get();
    ServiceRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.host = fieldText(message, "Host");
    request.authorization = fieldText(message, "Authorization");
    request.origin = fieldText(message, "Origin");
    request.userAgent = fieldText(message, "User-Agent");
    request.dravoUserAgent = fieldText(message, "DravoUserAgent");
    request.range = fieldText(message, "Range");
    request.body = message.body();
    request.tls = m_tls;
    // Unix seconds, the clock the signature skew check compares against.
    request.now = static_cast<std::int64_t>(std::time(nullptr));
    beast::error_code endpointError;
    const auto remote = tcp().socket().remote_endpoint(endpointError);
    // If an endpoint lookup fails, loopbackPeer stays false and the local port and address keep
    // their defaults, and the request still goes on.
    request.loopbackPeer = !endpointError && remote.address().is_loopback();
    const auto local = tcp().socket().local_endpoint(endpointError);
    if (!endpointError) {
        request.localPort = local.port();
        request.localAddress = local.address().to_string();
    }

    ServiceResponse response;
    // A throwing handler becomes a 500, so the client still gets an answer and keep-alive can
    // continue.
    try {
        response = m_router.handle(request);
    } catch (const std::exception& error) {
        std::cerr << "miravela-service: " << request.method << ' ' << request.target
                  << " failed: " << error.what() << std::endl;
        response = ServiceResponse::error(500, "internal_error", "服务器内部错误。");
    }
    if (m_logRequests)
        std::cerr << "miravela-service: " << (m_tls ? "https " : "http ") << request.method << ' '
                  << request.target << " -> " << response.status << " (" << response.route << ")"
                  << std::endl;
    // For HEAD, send writes the headers with Content-Length but no body.
    send(std::move(response), message.version(), message.keep_alive(), message.method() == http::verb::head);
}

void HttpSession::answerParseError(beast::error_code ec)
{
    ServiceResponse response;
    if (ec == http::error::body_limit)
        response = ServiceResponse::error(413, "body_too_large", "请求体过大。");
    else if (ec == http::error::header_limit)
        response = ServiceResponse::error(431, "header_too_large", "请求头过大。");
    else
        response = ServiceResponse::error(400, "bad_request", "无法解析的请求。");
    if (m_logRequests)
        std::cerr << "miravela-service: malformed request: " << ec.message() << " -> " << response.status
                  << std::endl;
    // After a parse error the rest of the stream cannot be trusted: answer and close.
    send(std::move(response), 11, false, false);
}

void HttpSession::send(ServiceResponse response, unsigned version, bool keepAlive, bool head)
{
    // HEAD always takes the single-message path, even for file responses, since no body is
    // written.
    if (!head && (response.file || response.delivery != Delivery::Whole)) {
        sendInPieces(std::move(response), version, keepAlive);
        return;
    }
    m_response = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(response.status), version);
    copyHeaders(response, *m_response);
    m_response->keep_alive(keepAlive);
    if (head) {
        // Content-Length comes from bodySize() while the body stays empty.
        m_response->content_length(response.bodySize());
    } else {
        m_response->body() = std::move(response.body);
        m_response->prepare_payload();
    }
    tcp().expires_after(writeTimeout);
    withStream([this, keepAlive](auto& stream) {
        http::async_write(stream, *m_response,
                          [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                              self->onWritten(ec, keepAlive);
                          });
    });
}

void HttpSession::onWritten(beast::error_code ec, bool keepAlive)
{
    // Frees the finished response, its serializer, the file and the in-memory body, so a
    // kept-alive connection starts the next answer clean.
    m_response.reset();
    m_header.reset();
    m_headerWriter.reset();
    m_file.close();
    m_pending.clear();
    if (ec || !keepAlive) {
        close();
        return;
    }
    readRequest();
}

// The header announces the whole body, which then goes out piece by piece: files are read from
// disk one piece at a time, and armed faults cut the body half-way or pause between pieces.
void HttpSession::sendInPieces(ServiceResponse response, unsigned version, bool keepAlive)
{
    m_delivery = response.delivery;
    // Only a whole delivery may keep the connection. Any faulted delivery closes it afterwards.
    m_keepAlive = keepAlive && m_delivery == Delivery::Whole;
    m_header = std::make_shared<http::response<http::empty_body>>(static_cast<http::status>(response.status),
                                                                  version);
    copyHeaders(response, *m_header);
    m_header->keep_alive(m_keepAlive);
    m_bodySize = response.bodySize();
    m_header->content_length(m_bodySize);
    m_headerWriter = std::make_shared<http::response_serializer<http::empty_body>>(*m_header);
    m_sent = 0;
    m_pauseMilliseconds = response.pauseMilliseconds;
    // Rounded up: a 100-byte body gives (100+7)/8 = 13, so pauses fall after 13, 26 … 91, and the
    // last piece ends at 100. Never 0, because nextStop divides by it.
    m_slowPieceSize = std::max<std::uint64_t>(1, (m_bodySize + slowPieces - 1) / slowPieces);
    m_file.close();
    // Clears fail bits left by an earlier file, so this open and seek start clean.
    m_file.clear();
    if (response.file) {
        m_pending.clear();
        m_file.open(response.file->path, std::ios::binary);
        // Starting at the offset lets a partial response begin inside the file. If the open or the
        // seek fails, no header is sent and the connection is cut.
        m_file.seekg(static_cast<std::streamoff>(response.file->offset));
        if (!m_file) {
            std::cerr << "miravela-service: cannot read " << response.file->path << std::endl;
            cut();
            return;
        }
    } else {
        // The whole in-memory body stays here, and each piece points into it at m_sent.
        m_pending = std::move(response.body);
    }
    tcp().expires_after(writeTimeout);
    withStream([this](auto& stream) {
        http::async_write_header(stream, *m_headerWriter,
                                 [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                     if (ec) {
                                         self->close();
                                         return;
                                     }
                                     self->sendNextPiece();
                                 });
    });
}

// Where the next piece must end: the end of the body, half of it for a cut body, the next
// pause for a slow one.
std::uint64_t HttpSession::nextStop() const
{
    switch (m_delivery) {
    case Delivery::CutBody:
        // A 1001-byte body is cut after 500 bytes.
        return m_bodySize / 2;
    case Delivery::SlowBody:
        // With a piece size of 13 and 26 bytes sent, the stop is (2+1)·13 = 39. The last stop is
        // capped at m_bodySize.
        return std::min(m_bodySize, (m_sent / m_slowPieceSize + 1) * m_slowPieceSize);
    case Delivery::Whole:
        break;
    }
    return m_bodySize;
}

void HttpSession::sendNextPiece()
{
    // The cut check comes first, so the socket is torn down as soon as half the body is out
    // instead of finishing. For a 1-byte body the stop is 0, so nothing of the body is sent.
    if (m_delivery == Delivery::CutBody && (m_sent >= nextStop() || m_bodySize < 2)) {
        cut();
        return;
    }
    if (m_sent >= m_bodySize) {
        onWritten({}, m_keepAlive);
        return;
    }
    const std::uint64_t stop = nextStop();
    // A piece never crosses a stop, so pauses and cuts land exactly on it. With stop 100000 and
    // nothing sent, pieces are 65536 then 34464.
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(filePieceSize, stop - m_sent));
    const char* piece = nullptr;
    if (m_file.is_open()) {
        m_piece.resize(length);
        // The file is shorter than the announced length. Cutting avoids sending fewer bytes than
        // Content-Length promised.
        if (!m_file.read(m_piece.data(), static_cast<std::streamsize>(length))) {
            std::cerr << "miravela-service: a served file ended early" << std::endl;
            cut();
            return;
        }
        piece = m_piece.data();
    } else {
        // Points into m_pending, which must stay unchanged until this write completes.
        piece = m_pending.data() + m_sent;
    }
    tcp().expires_after(writeTimeout);
    withStream([this, piece, length](auto& stream) {
        net::async_write(stream, net::buffer(piece, length),
                         [self = shared_from_this()](beast::error_code ec, std::size_t written) {
                             if (ec) {
                                 self->close();
                                 return;
                             }
                             self->m_sent += written;
                             // Pauses fall only on a stretch boundary and never after the last
                             // byte, so the final piece goes straight to completion.
                             const bool pause = self->m_delivery == Delivery::SlowBody &&
                                                self->m_sent % self->m_slowPieceSize == 0 &&
                                                self->m_sent < self->m_bodySize;
                             if (!pause) {
                                 self->sendNextPiece();
                                 return;
                             }
                             self->m_pause.expires_after(
                                 std::chrono::milliseconds(self->m_pauseMilliseconds));
                             // The wait's error is ignored, and the next piece is sent either way.
                             self->m_pause.async_wait([self](beast::error_code) { self->sendNextPiece(); });
                         });
    });
}

void HttpSession::cut()
{
    // No TLS close_notify and no graceful shutdown: the client must see a broken transfer.
    beast::error_code ignored;
    tcp().socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
    tcp().socket().close(ignored);
}

void HttpSession::close()
{
    if (m_tls && m_secure) {
        // Five seconds bound the close_notify exchange. The socket is closed whatever the shutdown
        // outcome.
        beast::get_lowest_layer(*m_secure).expires_after(std::chrono::seconds(5));
        m_secure->async_shutdown([self = shared_from_this()](beast::error_code) {
            beast::error_code ignored;
            beast::get_lowest_layer(*self->m_secure).socket().close(ignored);
        });
        return;
    }
    if (!m_plain)
        return;
    beast::error_code ignored;
    // Shutting down only the send side tells the client the answer is complete while its remaining
    // input can still be read.
    m_plain->socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
    // Read what the client still sends before closing: closing with unread input resets the
    // connection, and the client could lose the answer it has not read yet.
    m_plain->expires_after(std::chrono::seconds(2));
    drain();
}

void HttpSession::drain()
{
    // Reads and discards until an error: end of stream, the 2-second expiry set once in close(),
    // or a reset. Then it closes the socket.
    m_plain->async_read_some(net::buffer(m_drainBuffer),
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (ec) {
                                     beast::error_code ignored;
                                     self->m_plain->socket().close(ignored);
                                     return;
                                 }
                                 self->drain();
                             });
}
