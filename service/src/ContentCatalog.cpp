/*
 * Loads catalog.json from a content folder, keeps its channel and article objects, and builds a
 * case-insensitive index of every file path they name; all later file access goes through that
 * index. load must run first: it sets the folder and fills the lists that the lookups scan by
 * uuid. readFile and fileSlice resolve a request path through listedFile before touching the disk.
 */
#include "ContentCatalog.h"

#include "UrlText.h"

#include <fstream>
#include <sstream>

namespace {
std::string member(const nlohmann::json& object, const char* name)
{
    const auto found = object.find(name);
    // A missing member, or one that is not a string, reads as empty, which callers treat as
    // absent.
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}
} // namespace

bool ContentCatalog::load(const std::filesystem::path& folder, std::string* error)
{
    const auto fail = [error](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };
    m_folder = folder;
    std::ifstream in(folder / "catalog.json", std::ios::binary);
    if (!in)
        return fail("no catalog.json in " + folder.string());
    // Parsing without exceptions yields a discarded value on bad JSON, which then fails the object
    // check.
    const nlohmann::json catalog = nlohmann::json::parse(in, nullptr, false);
    if (!catalog.is_object() || !catalog.contains("channels") || !catalog["channels"].is_array() ||
        !catalog.contains("articles") || !catalog["articles"].is_array())
        return fail("catalog.json in " + folder.string() + " is not a content catalog");

    // Clearing first lets load be called again for a fresh catalog.
    m_channels.clear();
    m_articles.clear();
    m_filesByLowerName.clear();
    for (const nlohmann::json& channel : catalog["channels"]) {
        if (!channel.is_object() || member(channel, "uuid").empty())
            return fail("a channel without uuid in catalog.json");
        m_channels.push_back(channel);
        listFile(channel, "thumbnail");
    }
    for (const nlohmann::json& article : catalog["articles"]) {
        if (!article.is_object() || member(article, "uuid").empty())
            return fail("an article without uuid in catalog.json");
        m_articles.push_back(article);
        // Only these members of an article, and the thumbnail of a channel, become servable files.
        for (const char* name : {"thumbnail", "audio_file", "media_file", "archive_file", "sentence_file"})
            listFile(article, name);
    }
    // The optional "site" list adds further paths, indexed by lower-cased name like the rest.
    if (catalog.contains("site") && catalog["site"].is_array()) {
        for (const nlohmann::json& file : catalog["site"]) {
            if (file.is_string())
                m_filesByLowerName.emplace(UrlText::toLower(file.get<std::string>()),
                                           file.get<std::string>());
        }
    }
    return true;
}

void ContentCatalog::listFile(const nlohmann::json& object, const char* name)
{
    // Any "..", even inside a name such as "x..y.jpg", and any path starting with a slash are
    // skipped.
    const std::string path = member(object, name);
    // Catalog paths are relative and plain; anything else is not served.
    if (path.empty() || path.front() == '/' || path.find("..") != std::string::npos)
        return;
    // emplace keeps the first entry for a lower-cased key, so two names differing only in case
    // resolve to whichever was listed first.
    m_filesByLowerName.emplace(UrlText::toLower(path), path);
}

const nlohmann::json* ContentCatalog::channel(std::string_view uuid) const
{
    // A linear scan; the first object with a matching uuid wins when uuids repeat.
    for (const nlohmann::json& channel : m_channels) {
        if (member(channel, "uuid") == uuid)
            return &channel;
    }
    return nullptr;
}

const nlohmann::json* ContentCatalog::article(std::string_view uuid) const
{
    for (const nlohmann::json& article : m_articles) {
        if (member(article, "uuid") == uuid)
            return &article;
    }
    return nullptr;
}

std::vector<const nlohmann::json*> ContentCatalog::articlesOf(std::string_view channelUuid) const
{
    std::vector<const nlohmann::json*> list;
    for (const nlohmann::json& article : m_articles) {
        // Articles keep catalog order; an unknown channel gives an empty list.
        if (member(article, "channel_uuid") == channelUuid)
            list.push_back(&article);
    }
    return list;
}

std::optional<std::string> ContentCatalog::listedFile(std::string_view relativePath) const
{
    // The request path is lower-cased the same way as the keys, then mapped back to the catalog's
    // spelling for the disk path.
    const auto found = m_filesByLowerName.find(UrlText::toLower(relativePath));
    if (found == m_filesByLowerName.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> ContentCatalog::readFile(std::string_view relativePath) const
{
    const std::optional<std::string> listed = listedFile(relativePath);
    if (!listed)
        return std::nullopt;
    std::error_code ec;
    const std::filesystem::path path = m_folder / *listed;
    const auto size = std::filesystem::file_size(path, ec);
    // The size is checked before reading, so a file over 64 MiB is never loaded into memory.
    if (ec || size > maximumFileSize)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A file that shrinks after file_size makes this read come up short and fail.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt;
    return bytes;
}

std::optional<FileSlice> ContentCatalog::fileSlice(std::string_view relativePath) const
{
    const std::optional<std::string> listed = listedFile(relativePath);
    if (!listed)
        return std::nullopt;
    std::error_code ec;
    FileSlice slice;
    slice.path = m_folder / *listed;
    // Directories and other non-regular entries are refused; length is the whole file's size, and
    // any narrowing to a range is left to the caller.
    if (!std::filesystem::is_regular_file(slice.path, ec))
        return std::nullopt;
    slice.length = std::filesystem::file_size(slice.path, ec);
    if (ec)
        return std::nullopt;
    return slice;
}
