#pragma once

#include "ServiceRequest.h"
#include "ServiceResponse.h"

#include <string>

class ContentCatalog;

// What the client's download engine and player fetch: the article archive (served directly or
// through a redirect to a ".zip" address), the media link (a JSON string holding the media
// file's URL, which answers directly or redirects to a ".mp3" address), the sentence data,
// thumbnails and the media files themselves.
class DownloadApi
{
public:
    explicit DownloadApi(const ContentCatalog& catalog);

    ServiceResponse archive(const ServiceRequest& request, const std::string& uuid) const;
    ServiceResponse archiveFile(const std::string& fileName) const;
    ServiceResponse mediaLink(const ServiceRequest& request, const std::string& uuid) const;
    ServiceResponse mediaRedirect(const ServiceRequest& request, const std::string& uuid) const;
    ServiceResponse mediaFile(const ServiceRequest& request, const std::string& relativePath) const;
    // The signed audio URL: GET serves the audio; HEAD points the player to the plain media
    // address, since the signed one holds a literal blank that players cannot send.
    ServiceResponse signedMedia(const ServiceRequest& request, const std::string& uuid) const;
    ServiceResponse sentence(const std::string& uuid) const;
    ServiceResponse thumbnail(const std::string& relativePath) const;

private:
    ServiceResponse fileWithRange(const ServiceRequest& request, const std::string& relativePath) const;

    const ContentCatalog& m_catalog;
};
