#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <string>

class Router;

// Accepts connections on one address and port and hands each to an HttpSession.
class Listener : public std::enable_shared_from_this<Listener>
{
public:
    Listener(boost::asio::io_context& context, boost::asio::ssl::context& tlsContext, Router& router,
             bool logRequests);

    // Binds; port 0 lets the system choose. False with a reason on failure.
    bool open(const boost::asio::ip::tcp::endpoint& endpoint, std::string* error);
    unsigned short port() const;
    void start();

private:
    void accept();
    void onAccept(boost::system::error_code ec, boost::asio::ip::tcp::socket socket);

    boost::asio::io_context& m_context;
    boost::asio::ssl::context& m_tlsContext;
    Router& m_router;
    bool m_logRequests;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retry;
};
