#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The service's own certificate authority in its state folder ("ca.pem", "ca-key.pem"),
// created on first start and kept, and a server certificate for the names the service
// answers to, issued afresh at every start ("server.pem", "server-key.pem") so it never expires
// under a long-lived state folder.
class CertificateAuthority
{
public:
    explicit CertificateAuthority(std::filesystem::path stateFolder);

    // Loads or creates the authority, then issues the server certificate for the DNS names
    // and IP addresses given. False with a reason on failure.
    bool prepare(const std::vector<std::string>& serverNames, std::string* error);

    std::filesystem::path caPath() const;
    // The server certificate followed by the authority's, in PEM.
    const std::string& serverChainPem() const { return m_serverChainPem; }
    const std::string& serverKeyPem() const { return m_serverKeyPem; }

private:
    std::filesystem::path m_stateFolder;
    std::string m_serverChainPem;
    std::string m_serverKeyPem;
};
