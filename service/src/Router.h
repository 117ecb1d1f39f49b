#pragma once

#include "ControlApi.h"
#include "DownloadApi.h"
#include "FaultPlan.h"
#include "ListingApi.h"
#include "RequestVerifier.h"
#include "ServiceRequest.h"
#include "ServiceResponse.h"
#include "SiteHandler.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ContentCatalog;
class TokenStore;

// Maps a request to its route, checks its signature where the route asks for one, runs the
// route's handler, applies an armed test fault and adds the cross-origin headers the local
// pages need.
class Router
{
public:
    enum class Access
    {
        Open,        // no signature: pages for browsers, the update check, media and pictures
        Signed,      // "Authorization" header
        QuerySigned, // the signed media URL
        Control,     // test controls, loopback only
    };

    struct Match
    {
        std::string route;
        Access access = Access::Open;
        std::string parameter; // the id or file the path names
    };

    Router(const ContentCatalog& catalog, TokenStore& tokens, UpdateOffer offer, bool testControls);

    ServiceResponse handle(const ServiceRequest& request);

    static std::optional<Match> match(std::string_view path);
    static std::vector<std::string> routeNames();

private:
    ServiceResponse dispatch(const Match& match, const ServiceRequest& request,
                             const Verification& verification);
    static bool methodAllowed(const Match& match, const std::string& method);
    static void applyFault(const Fault& fault, ServiceResponse& response);
    static void addCorsHeaders(const ServiceRequest& request, ServiceResponse& response);

    bool m_testControls;
    RequestVerifier m_verifier;
    FaultPlan m_faults;
    SiteHandler m_site;
    ListingApi m_listing;
    DownloadApi m_downloads;
    ControlApi m_control;
};
