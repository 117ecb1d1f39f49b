#pragma once

#include "ServiceRequest.h"
#include "ServiceResponse.h"
#include "UpdateOffer.h"

class ContentCatalog;

// The open pages and files: the homepage, the support page, the update check and the
// installer it points to.
class SiteHandler
{
public:
    static constexpr const char* noUpdateBody = "\"暂无更新\"";
    static constexpr const char* installerPath = "/downloads/lumo_update.exe";
    static constexpr std::string_view installerName = "lumo_update.exe";

    SiteHandler(const ContentCatalog& catalog, UpdateOffer offer);

    ServiceResponse home(const ServiceRequest& request) const;
    ServiceResponse support() const;
    ServiceResponse siteFile(const std::string& relativePath) const;
    ServiceResponse checkVersion(const ServiceRequest& request) const;
    ServiceResponse installer() const;

private:
    const ContentCatalog& m_catalog;
    UpdateOffer m_offer;
    std::string m_installer;
};
