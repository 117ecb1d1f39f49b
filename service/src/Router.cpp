/*
 * Turns each ServiceRequest into a ServiceResponse. The path is matched against a fixed table of
 * routes, then the method is checked. Where the route's access level asks for it, the request's
 * signature is verified before one of the handler objects builds the reply. After a handler has
 * answered, a fault armed for that route in m_faults may alter the reply; control routes are never
 * altered this way. Every reply, errors and preflights included, gets the cross-origin headers
 * last. The route name strings tie match, methodAllowed, dispatch and routeNames together, so a
 * new route needs all four.
 */
#include "Router.h"

#include "UrlText.h"

namespace {

// A single path segment after prefix: non-empty and without further slashes.
std::optional<std::string> segmentAfter(std::string_view path, std::string_view prefix)
{
    if (!UrlText::startsWith(path, prefix))
        return std::nullopt;
    const std::string_view rest = path.substr(prefix.size());
    // "/media/a.mp3" under "/media/" yields "a.mp3"; a bare "/media/" or a nested "/media/x/y"
    // yields nullopt, so such paths fall through to later checks or to a 404.
    if (rest.empty() || rest.find('/') != std::string_view::npos)
        return std::nullopt;
    return std::string(rest);
}

} // namespace

// Members are built in their declaration order in Router.h. m_faults therefore exists before
// m_control takes a reference to it, and the route list handed to m_control never contains
// "control".
Router::Router(const ContentCatalog& catalog, TokenStore& tokens, UpdateOffer offer, bool testControls)
    : m_testControls(testControls), m_verifier(tokens), m_site(catalog, std::move(offer)),
      m_listing(catalog, tokens), m_downloads(catalog), m_control(m_faults, routeNames())
{}

std::vector<std::string> Router::routeNames()
{
    return {"home",       "site",         "support",    "check-version",  "installer", "thumbnail",
            "media-file", "signed-media", "media-link", "media-redirect", "archive",   "archive-file",
            "sentence",   "channels",     "channel",    "article",        "guest",     "user"};
}

// Comparisons are exact and case-sensitive, and the first hit wins. "/pool/" alone fails the size
// check, and "/API/v4/..." matches nothing.
std::optional<Router::Match> Router::match(std::string_view path)
{
    using A = Access;
    if (path == "/")
        return Match{"home", A::Open, {}};
    if (path == "/site.css")
        return Match{"site", A::Open, "site/site.css"};
    if (path == "/Support/question.aspx")
        return Match{"support", A::Open, {}};
    if (path == "/api/v2/appsupport/CheckVersion")
        return Match{"check-version", A::Open, {}};
    if (path == SiteHandler::installerPath)
        return Match{"installer", A::Open, {}};
    // The parameter keeps "pool/" but drops the leading slash, so "/pool/a.jpg" becomes
    // "pool/a.jpg".
    if (UrlText::startsWith(path, "/pool/") && path.size() > 6)
        return Match{"thumbnail", A::Open, std::string(path.substr(1))};
    if (auto file = segmentAfter(path, "/media/"))
        return Match{"media-file", A::Open, "media/" + *file};
    // The signed audio URL and the media link differ only in the case of "mp3".
    if (auto id = segmentAfter(path, "/api/v3/media/mp3/"))
        return Match{"signed-media", A::QuerySigned, *id};
    if (auto id = segmentAfter(path, "/api/v3/media/Mp3/"))
        return Match{"media-link", A::Signed, *id};
    if (auto id = segmentAfter(path, "/api/v3/media/file/"))
        return Match{"media-redirect", A::Signed, *id};
    if (auto id = segmentAfter(path, "/api/v4/lumo/archive/"))
        return Match{"archive", A::Signed, *id};
    if (auto file = segmentAfter(path, "/files/archive/"))
        return Match{"archive-file", A::Signed, *file};
    if (auto id = segmentAfter(path, "/api/v4/lumo/sentence/"))
        return Match{"sentence", A::Signed, *id};
    if (path == "/api/v4/lumo/channels")
        return Match{"channels", A::Signed, {}};
    if (auto id = segmentAfter(path, "/api/v4/lumo/channel/"))
        return Match{"channel", A::Signed, *id};
    if (auto id = segmentAfter(path, "/api/v4/lumo/article/"))
        return Match{"article", A::Signed, *id};
    if (path == "/api/v4/lumo/user/guest")
        return Match{"guest", A::Signed, {}};
    if (path == "/api/v4/lumo/user/info")
        return Match{"user", A::Signed, {}};
    // Anyone can match this route; handle hides it afterwards when controls are off or the peer is
    // not loopback.
    if (path == "/control/faults")
        return Match{"control", A::Control, {}};
    return std::nullopt;
}

// GET is allowed on every route, guest and control included. For example, POST to "channels" gives
// false, which handle turns into a 405.
bool Router::methodAllowed(const Match& match, const std::string& method)
{
    if (method == "HEAD")
        return match.route != "guest"; // HEAD is unsigned and must not hand out tokens
    if (method == "GET")
        return true;
    if (method == "POST")
        return match.route == "guest" || match.route == "control";
    if (method == "DELETE")
        return match.route == "control";
    return false;
}

ServiceResponse Router::handle(const ServiceRequest& request)
{
    ServiceResponse response;
    const std::string_view path = UrlText::pathOf(request.target);
    std::optional<Match> found = match(path);
    // With the match dropped, a control request from elsewhere gets the same 404 as an unknown
    // path.
    if (found && found->access == Access::Control && !(m_testControls && request.loopbackPeer))
        found.reset(); // test controls do not exist for anyone else

    // OPTIONS is tested before the match result, so a preflight gets 204 even for a path no route
    // knows.
    if (request.method == "OPTIONS") {
        // Cross-origin preflight: browsers send it without credentials, so it stays open.
        response.status = 204;
        response.route = "preflight";
        response.addHeader("Access-Control-Max-Age", "600");
    } else if (!found) {
        response = ServiceResponse::error(404, "not_found", "接口不存在。");
        response.route = "unknown";
    } else if (!methodAllowed(*found, request.method)) {
        response = ServiceResponse::error(405, "method_not_allowed", "不支持的请求方法。");
        // These lists mirror methodAllowed: guest offers no HEAD, and only control offers DELETE.
        // OPTIONS is listed because it is answered above for every path.
        response.addHeader("Allow", found->route == "guest"     ? "GET, POST, OPTIONS"
                                    : found->route == "control" ? "GET, HEAD, POST, DELETE, OPTIONS"
                                                                : "GET, HEAD, OPTIONS");
        response.route = found->route;
    } else {
        // Starting from Accepted lets Open and Control routes, and every HEAD, pass with no check.
        // Their userid stays empty.
        Verification verification{VerifyStatus::Accepted, {}};
        // HEAD requests are open by design: the player resolves redirects with them unsigned.
        if (request.method != "HEAD") {
            // Only this branch can fill verification.userid, which the "user" route later reads.
            if (found->access == Access::Signed)
                verification = m_verifier.verifyHeader(
                    request.authorization,
                    RequestVerifier::signedTexts(request.target, request.host, request.localPort),
                    request.now);
            else if (found->access == Access::QuerySigned)
                verification = m_verifier.verifyMediaTarget(request.target, request.now);
        }
        // A client whose cookie holds a token this service no longer knows must still be able
        // to sign in again: the sign-in replaces that token.
        if (found->route == "guest" && verification.status == VerifyStatus::UnknownToken)
            verification = Verification{VerifyStatus::Accepted, {}};
        // Failed checks never reach a handler or a fault, and the error code and message come from
        // the verifier's status.
        if (!verification.accepted()) {
            response = ServiceResponse::error(401, RequestVerifier::errorCode(verification.status),
                                              RequestVerifier::errorMessage(verification.status));
        } else {
            response = dispatch(*found, request, verification);
            if (found->access != Access::Control) {
                // Only a response the handler actually produced can be altered by an armed fault.
                if (const std::optional<Fault> fault = m_faults.take(found->route))
                    applyFault(*fault, response);
            }
        }
        // Set after dispatch and applyFault, because both replace the whole response and would
        // otherwise leave the route name empty for logging and fault arming.
        response.route = found->route;
    }
    // Runs on every branch, so 404, 405 and 401 replies carry the cross-origin headers too.
    addCorsHeaders(request, response);
    return response;
}

ServiceResponse Router::dispatch(const Match& match, const ServiceRequest& request,
                                 const Verification& verification)
{
    const std::string& route = match.route;
    const std::string& parameter = match.parameter;
    if (route == "home")
        return m_site.home(request);
    if (route == "site")
        return m_site.siteFile(parameter);
    if (route == "support")
        return m_site.support();
    if (route == "check-version")
        return m_site.checkVersion(request);
    if (route == "installer")
        return m_site.installer();
    if (route == "thumbnail")
        return m_downloads.thumbnail(parameter);
    if (route == "media-file")
        return m_downloads.mediaFile(request, parameter);
    if (route == "signed-media")
        return m_downloads.signedMedia(request, parameter);
    if (route == "media-link")
        return m_downloads.mediaLink(request, parameter);
    if (route == "media-redirect")
        return m_downloads.mediaRedirect(request, parameter);
    if (route == "archive")
        return m_downloads.archive(request, parameter);
    if (route == "archive-file")
        return m_downloads.archiveFile(parameter);
    if (route == "sentence")
        return m_downloads.sentence(parameter);
    if (route == "channels")
        return m_listing.channels(request);
    if (route == "channel")
        return m_listing.channel(request, parameter);
    if (route == "article")
        return m_listing.article(request, parameter);
    if (route == "guest")
        return m_listing.guestSignIn();
    if (route == "user")
        return m_listing.userInfo(verification.userid);
    if (route == "control")
        return m_control.faults(request);
    // A fallback for a route name this chain does not list; every name match returns has a branch
    // above.
    return ServiceResponse::error(404, "not_found", "接口不存在。");
}

void Router::applyFault(const Fault& fault, ServiceResponse& response)
{
    switch (fault.kind) {
    case FaultKind::ServerError: {
        // A server error replaces the whole reply, dropping the handler's status, headers and
        // body. The other kinds keep the body and only change its type or how it is delivered.
        ServiceResponse failed =
            ServiceResponse::error(500, "injected_fault", "服务器内部错误（测试故障）。");
        response = failed;
        break;
    }
    case FaultKind::WrongContentType:
        response.contentType = "application/octet-stream";
        break;
    case FaultKind::CutBody:
        response.delivery = Delivery::CutBody;
        break;
    case FaultKind::SlowBody:
        response.delivery = Delivery::SlowBody;
        response.pauseMilliseconds = fault.pauseMilliseconds;
        break;
    }
}

// Browsers reject the wildcard origin on credentialed requests, so a present origin is echoed and
// credentials allowed. Vary keeps caches from reusing a reply for another origin.
void Router::addCorsHeaders(const ServiceRequest& request, ServiceResponse& response)
{
    // Pages are local files (origin "null" or none); credentials need the origin echoed.
    if (request.origin.empty()) {
        response.addHeader("Access-Control-Allow-Origin", "*");
    } else {
        response.addHeader("Access-Control-Allow-Origin", request.origin);
        response.addHeader("Access-Control-Allow-Credentials", "true");
        response.addHeader("Vary", "Origin");
    }
    response.addHeader("Access-Control-Allow-Methods", "GET, HEAD, POST, OPTIONS");
    response.addHeader("Access-Control-Allow-Headers",
                       "Authorization, Content-Type, DravoUserAgent, articleId, Range");
    response.addHeader("Access-Control-Expose-Headers", "Location, Content-Length, Content-Range");
}
