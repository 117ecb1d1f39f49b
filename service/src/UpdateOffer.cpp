/*
 * Decides which clients get the update offer and signs the offer. offeredTo takes the version that
 * follows the agent prefix and compares it with the offered version, one dotted number at a time.
 * describe records the installer's name, size and lower-case SHA-256 hex, then signs canonicalText
 * with the Ed25519 key read from signingKey and stores the signature as base64. canonicalText
 * reads fileName, sha256Hex and size, so describe sets them before it signs.
 */
#include "UpdateOffer.h"

#include "Crypto.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cctype>
#include <cstdio>
#include <memory>

namespace {
constexpr std::string_view agentPrefix = "/kelmar_lumo_es_desktop/";

// Next dotted component as a number; advances position past it and its dot.
unsigned long long nextComponent(std::string_view text, std::size_t& position)
{
    unsigned long long value = 0;
    // Characters other than digits are skipped, so "10rc1" reads as 101. Digits stop being added
    // once the value reaches 1e9, which keeps the multiplication from overflowing.
    while (position < text.size() && text[position] != '.') {
        const char c = text[position++];
        if (std::isdigit(static_cast<unsigned char>(c)) && value < 1000000000ULL)
            value = value * 10 + static_cast<unsigned long long>(c - '0');
    }
    // Steps over the dot so the next call starts at the following component.
    if (position < text.size())
        ++position;
    return value;
}
} // namespace

std::optional<std::string> UpdateOffer::agentVersion(std::string_view agent)
{
    const auto at = agent.find(agentPrefix);
    if (at == std::string_view::npos)
        return std::nullopt;
    // For an agent of ".../kelmar_lumo_es_desktop/3.5.0/win" the result is "3.5.0"; with no slash
    // after the prefix, the rest of the text is used.
    const std::string_view rest = agent.substr(at + agentPrefix.size());
    const auto slash = rest.find('/');
    const std::string_view version = rest.substr(0, slash);
    if (version.empty())
        return std::nullopt;
    return std::string(version);
}

int UpdateOffer::compareVersions(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    // The loop runs until both texts are used up, and the shorter side yields 0. So "3.5" equals
    // "3.5.0", and "3.10" against "3.9" compares 10 with 9 and returns 1.
    while (i < a.size() || j < b.size()) {
        const auto x = nextComponent(a, i);
        const auto y = nextComponent(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool UpdateOffer::offeredTo(std::string_view agent) const
{
    if (!enabled())
        return false;
    const std::optional<std::string> current = agentVersion(agent);
    // An agent without a recognisable version is always offered the update.
    return !current || compareVersions(*current, version) < 0;
}

std::string UpdateOffer::canonicalText() const
{
    return "product: " + std::string(product) + "\nversion: " + version + "\ndate: " + publishDate +
           "\nfile: " + fileName + "\nsha256: " + sha256Hex + "\nsize: " + std::to_string(size) + "\n";
}

bool UpdateOffer::describe(std::string_view installerName, std::string_view installer, std::string& error)
{
    fileName = installerName;
    size = installer.size();
    // The signature is cleared first, so every early return leaves it empty, and checkVersion then
    // omits it.
    signature.clear();

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    if (EVP_Digest(installer.data(), installer.size(), digest, &digestSize, EVP_sha256(), nullptr) != 1) {
        error = "cannot hash the installer";
        return false;
    }
    static const char hexDigits[] = "0123456789abcdef";
    sha256Hex.clear();
    // Each digest byte becomes two lower-case hex digits, so a 32-byte SHA-256 digest gives 64
    // characters.
    for (unsigned int i = 0; i < digestSize; ++i) {
        sha256Hex += hexDigits[digest[i] >> 4];
        sha256Hex += hexDigits[digest[i] & 0x0f];
    }

    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(signingKey.c_str(), "rb"),
                                                               std::fclose);
    if (!file) {
        error = "cannot read the release signing key " + signingKey.string();
        return false;
    }
    const std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(
        PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        error = signingKey.string() + " is not an Ed25519 private key";
        return false;
    }
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const std::string text = canonicalText();
    // An Ed25519 signature is 64 bytes. Ed25519 signs the whole message in one pass, so the
    // message digest type passed to EVP_DigestSignInit is null and the one-shot EVP_DigestSign is
    // used.
    unsigned char raw[64];
    std::size_t rawSize = sizeof raw;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), raw, &rawSize, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size()) != 1) {
        error = "cannot sign the update offer";
        return false;
    }
    signature = Crypto::base64Encode(std::string_view(reinterpret_cast<const char*>(raw), rawSize));
    return true;
}
