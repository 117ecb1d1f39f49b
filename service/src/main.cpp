/*
 * Starts the service. It parses the options, loads the content catalog, prepares certificates for
 * the names the listen address is reached by, and loads the token store. It then builds the TLS
 * context and runs one listener for plain and TLS requests on an io_context until SIGINT or
 * SIGTERM arrives. Each setup step returns 1 with a message before anything listens.
 */
#include "CertificateAuthority.h"
#include "ContentCatalog.h"
#include "Listener.h"
#include "Router.h"
#include "ServiceOptions.h"
#include "TokenStore.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>

#include <algorithm>
#include <csignal>
#include <iostream>

namespace net = boost::asio;

namespace {

int fail(const std::string& reason)
{
    std::cerr << "miravela-service: " << reason << std::endl;
    return 1;
}

std::vector<std::string> serverNames(const std::string& address)
{
    std::vector<std::string> names{"localhost", "127.0.0.1", "::1"};
    const bool wildcard = address == "0.0.0.0" || address == "::";
    if (!wildcard && std::find(names.begin(), names.end(), address) == names.end())
        names.push_back(address);
    return names;
}

} // namespace

int main(int argc, char** argv)
{
    int exitCode = 0;
    const std::optional<ServiceOptions> options =
        ServiceOptions::parse(argc, argv, std::cout, std::cerr, exitCode);
    // No options means parse has already handled the run, for example help or a bad argument, and
    // exitCode holds the status to return.
    if (!options)
        return exitCode;

    std::string error;
    ContentCatalog catalog;
    if (!catalog.load(options->contentFolder, &error))
        return fail(error);

    CertificateAuthority authority(options->stateFolder);
    if (!authority.prepare(serverNames(options->address), &error))
        return fail(error);

    // The token file lives in the state folder and uses the store's default capacity.
    TokenStore tokens((options->stateFolder / "tokens.txt").string());
    if (!tokens.load(&error))
        return fail(error);

    net::ssl::context tls(net::ssl::context::tls_server);
    boost::system::error_code ec;
    // TLS 1.2 and newer only; the system's OpenSSL refuses the older versions anyway.
    tls.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                        net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                        net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use,
                    ec);
    // Each step runs only while ec is clear, so the first error is the one reported.
    if (!ec)
        tls.use_certificate_chain(net::buffer(authority.serverChainPem()), ec);
    if (!ec)
        tls.use_private_key(net::buffer(authority.serverKeyPem()), net::ssl::context::pem, ec);
    if (ec)
        return fail("cannot set up TLS: " + ec.message());

    const net::ip::address address = net::ip::make_address(options->address, ec);
    if (ec)
        return fail("not an IP address: " + options->address);

    Router router(catalog, tokens, options->update, options->testControls);
    // The concurrency hint of 1 matches the single thread that calls run below.
    net::io_context context(1);
    const auto listener = std::make_shared<Listener>(context, tls, router, options->logRequests);
    if (!listener->open({address, options->port}, &error))
        return fail(error);
    listener->start();

    // An IPv6 address is bracketed so its colons are not confused with the port separator, as in
    // "[::1]:8443".
    const std::string shownAddress = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    std::cout << "miravela-service: CA certificate " << authority.caPath().string() << "\n"
              << "miravela-service: content " << options->contentFolder.string() << "\n"
              << "miravela-service: listening on " << shownAddress << ":" << listener->port()
              << " (http and https)" << std::endl;

    net::signal_set signals(context, SIGINT, SIGTERM);
    // Stopping the context makes run return, so main ends with status 0 on either signal.
    signals.async_wait([&context](const boost::system::error_code&, int) { context.stop(); });
    context.run();
    return 0;
}
