/*
 * Declares the per-connection session; it lives as long as some pending asynchronous handler holds
 * a shared_ptr to it. The stream is held by m_plain until TLS is detected and by m_secure after,
 * with m_tls telling which. The response members hold the data of the one write in flight.
 */
#pragma once

#include "ServiceResponse.h"

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

class Router;

// One client connection. The first bytes tell a TLS handshake from plain HTTP, so one port
// serves both schemes; then requests are read and answered until either side closes.
class HttpSession : public std::enable_shared_from_this<HttpSession>
{
public:
    // Larger headers are answered with 431, larger bodies with 413, and the connection is then
    // closed.
    static constexpr std::size_t headerLimit = 16 * 1024;
    static constexpr std::size_t bodyLimit = 64 * 1024;

    HttpSession(boost::asio::ip::tcp::socket&& socket, boost::asio::ssl::context& tlsContext, Router& router,
                bool logRequests);

    void start();

private:
    using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

    void onDetected(boost::beast::error_code ec, bool tls);
    void onHandshake(boost::beast::error_code ec, std::size_t bytesUsed);
    void readRequest();
    void onRead(boost::beast::error_code ec, std::size_t bytes);
    void answerParseError(boost::beast::error_code ec);
    void send(ServiceResponse response, unsigned version, bool keepAlive, bool head);
    void onWritten(boost::beast::error_code ec, bool keepAlive);
    void sendInPieces(ServiceResponse response, unsigned version, bool keepAlive);
    std::uint64_t nextStop() const;
    void sendNextPiece();
    void close();
    void drain();
    void cut();

    template <class Operation> void withStream(Operation&& operation);
    boost::beast::tcp_stream& tcp();

    boost::asio::ssl::context& m_tlsContext;
    Router& m_router;
    bool m_logRequests;
    bool m_tls = false;
    std::unique_ptr<boost::beast::tcp_stream> m_plain;
    std::unique_ptr<TlsStream> m_secure;
    boost::beast::flat_buffer m_buffer;
    // Optional so readRequest can build a new parser for every request on the connection.
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> m_parser;
    // Kept as members because the asynchronous writes read from them until their handlers run.
    std::shared_ptr<boost::beast::http::response<boost::beast::http::string_body>> m_response;
    std::shared_ptr<boost::beast::http::response<boost::beast::http::empty_body>> m_header;
    std::shared_ptr<boost::beast::http::response_serializer<boost::beast::http::empty_body>> m_headerWriter;
    // Spaces the pieces of a slow body.
    boost::asio::steady_timer m_pause;
    std::string m_pending; // an in-memory body sent in pieces
    std::ifstream m_file;  // or the file the body is read from
    std::string m_piece;   // the one piece of that file in memory
    // The announced Content-Length. m_sent counts body bytes already written, and m_slowPieceSize
    // is the gap between pauses, never 0.
    std::uint64_t m_bodySize = 0;
    std::uint64_t m_sent = 0;
    std::uint64_t m_slowPieceSize = 1;
    bool m_keepAlive = false;
    Delivery m_delivery = Delivery::Whole;
    int m_pauseMilliseconds = 0;
    // Scratch space for input discarded while draining before close.
    std::array<char, 4096> m_drainBuffer{};
};
