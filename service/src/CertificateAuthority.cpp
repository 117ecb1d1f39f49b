/*
 * Keeps a private certificate authority on disk and issues a fresh server certificate from it.
 * prepare loads ca.pem and ca-key.pem when both exist, match and have not expired; otherwise it
 * generates a new P-256 key and a self-signed authority. It then always creates a new server key,
 * signs a certificate carrying the given names, and stores the chain and key both in members and
 * in the state folder. The anonymous helpers hold OpenSSL objects in unique_ptr owners, so every
 * early return frees what was allocated.
 */
#include "CertificateAuthority.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

namespace {

// Lets std::unique_ptr release each OpenSSL object with its matching free function.
struct Deleter
{
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter>;
using CertPtr = std::unique_ptr<X509, Deleter>;
using BioPtr = std::unique_ptr<BIO, Deleter>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, Deleter>;

// Lifetimes in days, turned into seconds in newCertificate: 3650 days is 315,360,000 seconds.
constexpr long caLifetimeDays = 3650;
constexpr long serverLifetimeDays = 365;

KeyPtr newKey()
{
    // Null when key generation fails; callers check before use.
    return KeyPtr(EVP_EC_gen("P-256"));
}

bool addExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Giving both the issuer and the subject lets values such as "hash" and "keyid:always" derive
    // key identifiers from those certificates.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    // The built extension is owned here and freed on return, whether or not adding it succeeded.
    ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

bool setSubject(X509* cert, const std::string& commonName)
{
    X509_NAME* name = X509_get_subject_name(cert);
    return X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>("Miravela sample service"), -1,
                                      -1, 0) == 1 &&
           X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                                      0) == 1;
}

CertPtr newCertificate(EVP_PKEY* key, const std::string& commonName, long days)
{
    // Fills only serial, version, validity, public key and subject; the caller sets the issuer,
    // adds extensions and signs.
    CertPtr cert(X509_new());
    unsigned char serial[16];
    if (!cert || RAND_bytes(serial, sizeof serial) != 1)
        return nullptr;
    serial[0] &= 0x7F; // a positive serial number
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    // Version 2 is the zero-based code for X.509 v3, which extensions require. notBefore is set
    // one hour in the past, so a peer whose clock runs slightly behind still accepts the
    // certificate.
    const bool ok = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())) &&
                    X509_set_version(cert.get(), 2) == 1 &&
                    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) &&
                    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600) &&
                    X509_set_pubkey(cert.get(), key) == 1 && setSubject(cert.get(), commonName);
    // Freed on both outcomes; BN_free accepts null.
    BN_free(number);
    return ok ? std::move(cert) : nullptr;
}

std::string keyToPem(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // The key is written unencrypted; an empty string stands for failure.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The memory pointer belongs to the BIO, so its bytes are copied into the string before the
    // BIO is freed.
    return std::string(data, static_cast<std::size_t>(size));
}

std::string certToPem(X509* cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
        return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A missing or unreadable file gives empty text, which the PEM readers below then reject.
    text << in.rdbuf();
    return text.str();
}

// Written beside the target and renamed into place, so that a watcher of the file never
// reads it half-written.
bool writeFile(const std::filesystem::path& path, const std::string& content, bool secret)
{
    // Appending ".tmp" to the full path keeps the temporary in the same folder as the target.
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush())
            return false;
    }
    std::error_code ec;
    // Secret files are narrowed to owner read and write before the rename, so the final name never
    // holds the content with wider permissions.
    if (secret)
        std::filesystem::permissions(
            temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    // Renaming over an existing file replaces it, so each run of prepare overwrites the earlier
    // files.
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

KeyPtr keyFromPem(const std::string& pem)
{
    // The BIO only reads from pem, which outlives it within this function.
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

CertPtr certFromPem(const std::string& pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return CertPtr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

bool isIpAddress(const std::string& name)
{
    // Sixteen bytes hold the binary form of an IPv6 address, the larger of the two families tried.
    unsigned char buffer[16];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 || inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

} // namespace

CertificateAuthority::CertificateAuthority(std::filesystem::path stateFolder)
    : m_stateFolder(std::move(stateFolder))
{}

std::filesystem::path CertificateAuthority::caPath() const
{
    return m_stateFolder / "ca.pem";
}

bool CertificateAuthority::prepare(const std::vector<std::string>& serverNames, std::string* error)
{
    // Each failure stores its reason when error is non-null and makes prepare return false.
    const auto fail = [error](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };
    std::error_code ec;
    // create_directories also succeeds when the folder already exists, so only a real failure
    // reaches the error.
    std::filesystem::create_directories(m_stateFolder, ec);
    if (ec)
        return fail("cannot create the state folder " + m_stateFolder.string() + ": " + ec.message());

    const std::filesystem::path caKeyPath = m_stateFolder / "ca-key.pem";
    KeyPtr caKey;
    CertPtr caCert;
    // The authority is reused only when both files exist; a lone certificate or key leads to a
    // fresh pair.
    if (std::filesystem::exists(caPath()) && std::filesystem::exists(caKeyPath)) {
        caKey = keyFromPem(readFile(caKeyPath));
        caCert = certFromPem(readFile(caPath()));
        // X509_cmp_current_time returns zero or less when notAfter is not after now, so an expired
        // authority is replaced.
        if (!caKey || !caCert || X509_check_private_key(caCert.get(), caKey.get()) != 1 ||
            X509_cmp_current_time(X509_get0_notAfter(caCert.get())) <= 0) {
            caKey.reset();
            caCert.reset(); // unreadable, mismatched or expired: make a new one
        }
    }
    if (!caCert) {
        caKey = newKey();
        if (!caKey)
            return fail("cannot create the authority's key");
        caCert = newCertificate(caKey.get(), "Miravela Local CA", caLifetimeDays);
        // The authority signs itself: its issuer is its own subject, pathlen:0 limits it to
        // signing end-entity certificates, and the same certificate serves as issuer context for
        // its extensions.
        if (!caCert || X509_set_issuer_name(caCert.get(), X509_get_subject_name(caCert.get())) != 1 ||
            !addExtension(caCert.get(), caCert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
            !addExtension(caCert.get(), caCert.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
            !addExtension(caCert.get(), caCert.get(), NID_subject_key_identifier, "hash") ||
            X509_sign(caCert.get(), caKey.get(), EVP_sha256()) == 0)
            return fail("cannot create the authority's certificate");
        // The key first: ca.pem is what others wait for.
        if (!writeFile(caKeyPath, keyToPem(caKey.get()), true) ||
            !writeFile(caPath(), certToPem(caCert.get()), false))
            return fail("cannot write the authority to " + m_stateFolder.string());
    }

    // A new server key is made on every call, even when the authority is reused.
    KeyPtr serverKey = newKey();
    if (!serverKey)
        return fail("cannot create the server key");
    std::string alternativeNames;
    for (const std::string& name : serverNames) {
        if (!alternativeNames.empty())
            alternativeNames += ',';
        alternativeNames += (isIpAddress(name) ? "IP:" : "DNS:") + name;
    }
    const std::string commonName = serverNames.empty() ? std::string("localhost") : serverNames.front();
    CertPtr serverCert = newCertificate(serverKey.get(), commonName, serverLifetimeDays);
    // The issuer name and the extension context both come from the authority, so the authority key
    // identifier matches the authority's subject key identifier and clients can link the two.
    if (!serverCert || X509_set_issuer_name(serverCert.get(), X509_get_subject_name(caCert.get())) != 1 ||
        !addExtension(serverCert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(serverCert.get(), caCert.get(), NID_key_usage,
                      "critical,digitalSignature,keyEncipherment") ||
        !addExtension(serverCert.get(), caCert.get(), NID_ext_key_usage, "serverAuth") ||
        !addExtension(serverCert.get(), caCert.get(), NID_subject_key_identifier, "hash") ||
        !addExtension(serverCert.get(), caCert.get(), NID_authority_key_identifier, "keyid:always") ||
        (!alternativeNames.empty() &&
         !addExtension(serverCert.get(), caCert.get(), NID_subject_alt_name, alternativeNames)) ||
        X509_sign(serverCert.get(), caKey.get(), EVP_sha256()) == 0)
        return fail("cannot issue the server certificate");

    // The PEM strings are stored in members before the files are written, so serverChainPem and
    // serverKeyPem hold the new pair even when writing fails.
    m_serverKeyPem = keyToPem(serverKey.get());
    // The server certificate comes first, then the authority, the order in which TLS servers send
    // a chain.
    m_serverChainPem = certToPem(serverCert.get()) + certToPem(caCert.get());
    if (!writeFile(m_stateFolder / "server-key.pem", m_serverKeyPem, true) ||
        !writeFile(m_stateFolder / "server.pem", m_serverChainPem, false))
        return fail("cannot write the server certificate to " + m_stateFolder.string());
    return true;
}
