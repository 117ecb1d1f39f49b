#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The newer client the update check offers, when the service was started with one. The offer
// is signed like a real release: Ed25519 over the canonical text of product, version, date,
// file name, SHA-256 and size, with the key the build made for the sample service.
struct UpdateOffer
{
    static constexpr std::string_view product = "Miravela";

    std::string version; // empty: no update is offered
    std::string publishDate;
    std::string info;
    std::filesystem::path signingKey; // PEM Ed25519 private key

    // Filled by describe().
    std::string fileName;
    std::string sha256Hex;
    std::uint64_t size = 0;
    std::string signature; // base64; empty when the offer could not be signed

    bool enabled() const { return !version.empty(); }

    // The client version inside an agent text "/kelmar_lumo_es_desktop/3.5.0/…/".
    static std::optional<std::string> agentVersion(std::string_view agent);

    // Numeric comparison of dotted versions ("3.10" > "3.9"); missing parts count as 0.
    static int compareVersions(std::string_view a, std::string_view b);

    // Offered to this agent: always when the agent names no version, else when it is older.
    bool offeredTo(std::string_view agent) const;

    // The signed text: "product: …", "version: …", "date: …", "file: …", "sha256: …" (lower-case
    // hex) and "size: …" lines, each ended by a line feed.
    std::string canonicalText() const;

    // Records the installer's name, size and hash and signs the offer with signingKey. False
    // with the reason when it cannot be signed (the offer then goes out without a signature).
    bool describe(std::string_view installerName, std::string_view installer, std::string& error);
};
