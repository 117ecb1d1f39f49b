/*
 * Answers the download routes for archives, media, audio, sentences and thumbnails from the
 * ContentCatalog. Most routes look up an article by uuid and take a file path from one of its
 * members. They then either redirect to that path under the request's base URL or stream the
 * listed file from disk, with a content type guessed from its extension. Media and signed audio
 * also honour a single Range header through ByteRange, and unknown articles and unlisted files
 * both answer 404.
 */
#include "DownloadApi.h"

#include "ByteRange.h"
#include "ContentCatalog.h"
#include "ServiceUrls.h"
#include "UrlText.h"

namespace {

std::string text(const nlohmann::json& object, const char* name)
{
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool flag(const nlohmann::json& object, const char* name)
{
    const auto found = object.find(name);
    // Only a JSON true counts; a missing member or a string such as "true" is false.
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string typeOf(const std::string& path)
{
    // Matching the lower-cased path lets "Clip.MP4" map to video/mp4; unknown endings fall back to
    // application/octet-stream.
    const std::string lower = UrlText::toLower(path);
    if (endsWith(lower, ".mp3"))
        return "audio/mpeg";
    if (endsWith(lower, ".mp4"))
        return "video/mp4";
    if (endsWith(lower, ".jpg") || endsWith(lower, ".jpeg"))
        return "image/jpeg";
    if (endsWith(lower, ".png"))
        return "image/png";
    if (endsWith(lower, ".zip"))
        return "application/zip";
    if (endsWith(lower, ".json"))
        return "application/json; charset=utf-8";
    return "application/octet-stream";
}

ServiceResponse articleMissing()
{
    return ServiceResponse::error(404, "not_found", "文章不存在。");
}

ServiceResponse fileMissing()
{
    return ServiceResponse::error(404, "not_found", "文件不存在。");
}

ServiceResponse listedFile(const ContentCatalog& catalog, const std::string& relativePath)
{
    // An unlisted path answers 404; a listed one is streamed from disk rather than read into
    // memory.
    std::optional<FileSlice> file = catalog.fileSlice(relativePath);
    if (!file)
        return fileMissing();
    return ServiceResponse::fromFile(typeOf(relativePath), std::move(*file));
}

} // namespace

DownloadApi::DownloadApi(const ContentCatalog& catalog) : m_catalog(catalog) {}

ServiceResponse DownloadApi::archive(const ServiceRequest& request, const std::string& uuid) const
{
    const nlohmann::json* article = m_catalog.article(uuid);
    if (!article)
        return articleMissing();
    // With archive_redirect set, the client is sent to /files/archive/<uuid>.zip, which
    // archiveFile serves.
    if (flag(*article, "archive_redirect"))
        return ServiceResponse::redirect(ServiceUrls::base(request) + "/files/archive/" + uuid + ".zip");
    ServiceResponse response = listedFile(m_catalog, text(*article, "archive_file"));
    // The download name is added only on success, so a 404 carries no attachment header.
    if (response.status == 200)
        response.addHeader("Content-Disposition", "attachment; filename=\"" + uuid + ".zip\"");
    return response;
}

ServiceResponse DownloadApi::archiveFile(const std::string& fileName) const
{
    if (!endsWith(fileName, ".zip"))
        return fileMissing();
    // Stripping the four-character suffix recovers the uuid, so "abc.zip" looks up article "abc";
    // the suffix check is case-sensitive.
    const nlohmann::json* article = m_catalog.article(fileName.substr(0, fileName.size() - 4));
    if (!article)
        return fileMissing();
    return listedFile(m_catalog, text(*article, "archive_file"));
}

ServiceResponse DownloadApi::mediaLink(const ServiceRequest& request, const std::string& uuid) const
{
    const nlohmann::json* article = m_catalog.article(uuid);
    if (!article)
        return articleMissing();
    const std::string base = ServiceUrls::base(request);
    // The body is the URL as a JSON string, pointing either at the mediaRedirect route or straight
    // at the media file.
    const std::string url = flag(*article, "media_redirect") ? base + "/api/v3/media/file/" + uuid
                                                             : base + "/" + text(*article, "media_file");
    return ServiceResponse::json(200, url);
}

ServiceResponse DownloadApi::mediaRedirect(const ServiceRequest& request, const std::string& uuid) const
{
    const nlohmann::json* article = m_catalog.article(uuid);
    if (!article)
        return articleMissing();
    return ServiceResponse::redirect(ServiceUrls::base(request) + "/" + text(*article, "media_file"));
}

ServiceResponse DownloadApi::mediaFile(const ServiceRequest& request, const std::string& relativePath) const
{
    return fileWithRange(request, relativePath);
}

ServiceResponse DownloadApi::signedMedia(const ServiceRequest& request, const std::string& uuid) const
{
    const nlohmann::json* article = m_catalog.article(uuid);
    if (!article)
        return articleMissing();
    const std::string audio = text(*article, "audio_file");
    // HEAD is answered with a redirect to the audio file instead of a body; other methods get the
    // file with range support.
    if (request.method == "HEAD")
        return ServiceResponse::redirect(ServiceUrls::base(request) + "/" + audio);
    return fileWithRange(request, audio);
}

ServiceResponse DownloadApi::sentence(const std::string& uuid) const
{
    const nlohmann::json* article = m_catalog.article(uuid);
    if (!article)
        return articleMissing();
    return listedFile(m_catalog, text(*article, "sentence_file"));
}

ServiceResponse DownloadApi::thumbnail(const std::string& relativePath) const
{
    return listedFile(m_catalog, relativePath);
}

ServiceResponse DownloadApi::fileWithRange(const ServiceRequest& request,
                                           const std::string& relativePath) const
{
    ServiceResponse response = listedFile(m_catalog, relativePath);
    if (response.status != 200)
        return response;
    response.addHeader("Accept-Ranges", "bytes");
    // bodySize is the streamed file's length, and ByteRange resolves the header against it.
    const std::uint64_t fileSize = response.bodySize();
    const ByteRange range = ByteRange::parse(request.range, static_cast<std::size_t>(fileSize));
    const std::string size = std::to_string(fileSize);
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        ServiceResponse refused = ServiceResponse::error(416, "range_not_satisfiable", "请求的范围无效。");
        refused.addHeader("Content-Range", "bytes */" + size);
        return refused;
    }
    // A range narrows the slice to stream: "bytes=200-" on 1000 bytes sets offset 200, length 800
    // and "bytes 200-999/1000". A Whole result leaves the full 200 response.
    if (range.kind == ByteRange::Kind::Partial) {
        response.status = 206;
        response.file->offset = range.first;
        response.file->length = range.last - range.first + 1;
        response.addHeader("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                std::to_string(range.last) + "/" + size);
    }
    return response;
}
