/*
 * Owns the accepting socket for one endpoint. open binds and listens synchronously. start begins
 * an accept loop in which each accepted socket becomes a new HttpSession and the next accept is
 * queued at once. The loop keeps the Listener alive through shared_from_this and stops only when
 * an accept is aborted.
 */
#include "Listener.h"

#include "HttpSession.h"

#include <boost/asio/strand.hpp>
#include <boost/beast/core/bind_handler.hpp>

#include <chrono>
#include <iostream>

namespace net = boost::asio;

Listener::Listener(net::io_context& context, net::ssl::context& tlsContext, Router& router, bool logRequests)
    : m_context(context), m_tlsContext(tlsContext), m_router(router), m_logRequests(logRequests),
      m_acceptor(context), m_retry(context)
{}

bool Listener::open(const net::ip::tcp::endpoint& endpoint, std::string* error)
{
    boost::system::error_code ec;
    m_acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the ones before succeeded, so ec holds the first failure.
    if (!ec)
        m_acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        m_acceptor.bind(endpoint, ec);
    if (!ec)
        m_acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec && error)
        *error = "cannot listen on " + endpoint.address().to_string() + ":" +
                 std::to_string(endpoint.port()) + ": " + ec.message();
    return !ec;
}

unsigned short Listener::port() const
{
    boost::system::error_code ec;
    // On error, local_endpoint returns a default endpoint, so the port reads 0.
    return m_acceptor.local_endpoint(ec).port();
}

void Listener::start()
{
    accept();
}

void Listener::accept()
{
    m_acceptor.async_accept(m_context,
                            boost::beast::bind_front_handler(&Listener::onAccept, shared_from_this()));
}

void Listener::onAccept(boost::system::error_code ec, net::ip::tcp::socket socket)
{
    if (ec) {
        // Cancelling or closing the acceptor completes the pending accept with this error, which
        // ends the loop.
        if (ec == net::error::operation_aborted)
            return;
        // Out of descriptors and the like: keep serving the connections we have and try again
        // shortly, instead of spinning on the same error.
        std::cerr << "miravela-service: accept failed: " << ec.message() << std::endl;
        m_retry.expires_after(std::chrono::milliseconds(200));
        m_retry.async_wait([self = shared_from_this()](boost::system::error_code) { self->accept(); });
        return;
    }
    // The session keeps itself alive through its own handlers, so nothing here holds it.
    std::make_shared<HttpSession>(std::move(socket), m_tlsContext, m_router, m_logRequests)->start();
    accept();
}
