#pragma once

#include "ServiceResponse.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The generated learning content: "catalog.json" in the content folder lists the channels and
// articles with the files that belong to them. Only files the catalog names are ever served, so
// no request path can reach outside the folder.
class ContentCatalog
{
public:
    static constexpr std::size_t maximumFileSize = 64 * 1024 * 1024;

    bool load(const std::filesystem::path& folder, std::string* error);

    const std::vector<nlohmann::json>& channels() const { return m_channels; }
    const nlohmann::json* channel(std::string_view uuid) const;
    const nlohmann::json* article(std::string_view uuid) const;
    std::vector<const nlohmann::json*> articlesOf(std::string_view channelUuid) const;

    // The catalog's own spelling of a listed file, looked up without regard to case
    // ("pool/channel/ch-1.jpg" finds "pool/channel/CH-1.JPG"); nullopt when not listed.
    std::optional<std::string> listedFile(std::string_view relativePath) const;

    // The bytes of a listed file; nullopt when unlisted or unreadable.
    std::optional<std::string> readFile(std::string_view relativePath) const;
    // A listed file as a whole, to be streamed from disk; nullopt when unlisted or not a file.
    std::optional<FileSlice> fileSlice(std::string_view relativePath) const;

    const std::filesystem::path& folder() const { return m_folder; }

private:
    void listFile(const nlohmann::json& object, const char* member);

    std::filesystem::path m_folder;
    std::vector<nlohmann::json> m_channels;
    std::vector<nlohmann::json> m_articles;
    std::map<std::string, std::string> m_filesByLowerName;
};
