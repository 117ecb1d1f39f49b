#pragma once

#include "ServiceRequest.h"
#include "ServiceResponse.h"

#include <string>

class ContentCatalog;
class TokenStore;

// The API the pages use to browse: channels, a channel's articles, an article's details, and
// the guest sign-in that hands out the "token" and "userid" cookies.
class ListingApi
{
public:
    ListingApi(const ContentCatalog& catalog, TokenStore& tokens);

    ServiceResponse channels(const ServiceRequest& request) const;
    ServiceResponse channel(const ServiceRequest& request, const std::string& uuid) const;
    ServiceResponse article(const ServiceRequest& request, const std::string& uuid) const;
    ServiceResponse guestSignIn() const;
    ServiceResponse userInfo(const std::string& userid) const;

    // The public forms of catalog entries, with absolute URLs for this request.
    nlohmann::json channelJson(const nlohmann::json& channel, const std::string& base) const;
    nlohmann::json articleJson(const nlohmann::json& article, const std::string& base) const;

private:
    const ContentCatalog& m_catalog;
    TokenStore& m_tokens;
};
