/*
 * Serves the public site from the catalog and the update offer. The homepage is filled in from a
 * template, other pages and stylesheets are sent as read, and the version check answers with the
 * offer's metadata or a fixed no-update body. The constructor builds the installer bytes once and
 * then has the offer hash and sign those same bytes, so the size, hash and signature that
 * checkVersion sends describe exactly what installer() returns. A catalog file that cannot be read
 * becomes a 404 error response.
 */
#include "SiteHandler.h"

#include "ContentCatalog.h"
#include "HtmlText.h"
#include "ServiceUrls.h"

#include <iostream>

namespace {

// Yields an empty string when the field is absent or is not a string, so a channel whose field
// holds a number still renders, only blank in that place.
std::string text(const nlohmann::json& object, const char* name)
{
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

ServiceResponse notFound()
{
    return ServiceResponse::error(404, "not_found", "页面不存在。");
}

} // namespace

SiteHandler::SiteHandler(const ContentCatalog& catalog, UpdateOffer offer)
    : m_catalog(catalog), m_offer(std::move(offer))
{
    // A stand-in installer of fixed content, large enough for a visible download progress.
    const std::string line = "Miravela update placeholder " + m_offer.version + "\n";
    // The line is repeated until the 256 KiB mark is reached, so the final size is at least 256 *
    // 1024 and exceeds it by less than one line.
    while (m_installer.size() < 256 * 1024)
        m_installer += line;
    // describe must run only after m_installer is complete, because it hashes and measures these
    // bytes. A failure is only logged, and the offer is then served with an empty signature.
    if (m_offer.enabled()) {
        std::string error;
        if (!m_offer.describe(installerName, m_installer, error))
            std::cerr << "miravela-service: the update offer goes out unsigned: " << error << std::endl;
    }
}

ServiceResponse SiteHandler::home(const ServiceRequest& request) const
{
    const std::optional<std::string> page = m_catalog.readFile("site/index.html");
    if (!page)
        return notFound();
    std::string list;
    for (const nlohmann::json& channel : m_catalog.channels()) {
        list += "<li><strong>" + htmlEscaped(text(channel, "title_cn")) + "</strong> " +
                htmlEscaped(text(channel, "title")) + " <span class=\"level\">" +
                htmlEscaped(text(channel, "level")) + "</span></li>\n";
    }
    std::string body = *page;
    const std::string listMark = "<!--channels-->";
    // Only the first occurrence of each marker is replaced, and a page without the marker is sent
    // unchanged.
    if (const auto at = body.find(listMark); at != std::string::npos)
        body.replace(at, listMark.size(), list);
    const std::string hostMark = "<!--host-->";
    if (const auto at = body.find(hostMark); at != std::string::npos)
        body.replace(at, hostMark.size(), htmlEscaped(ServiceUrls::base(request)));
    return ServiceResponse::bytes("text/html; charset=utf-8", std::move(body));
}

ServiceResponse SiteHandler::support() const
{
    return siteFile("site/question.html");
}

ServiceResponse SiteHandler::siteFile(const std::string& relativePath) const
{
    std::optional<std::string> bytes = m_catalog.readFile(relativePath);
    if (!bytes)
        return notFound();
    // Only a ".css" ending selects the stylesheet type, and every other file is labelled as HTML.
    const bool css = relativePath.size() > 4 && relativePath.compare(relativePath.size() - 4, 4, ".css") == 0;
    return ServiceResponse::bytes(css ? "text/css; charset=utf-8" : "text/html; charset=utf-8",
                                  std::move(*bytes));
}

ServiceResponse SiteHandler::checkVersion(const ServiceRequest& request) const
{
    // The client's own agent header wins when it is non-empty; otherwise the standard User-Agent
    // decides whether the offer applies.
    const std::string& agent = request.dravoUserAgent.empty() ? request.userAgent : request.dravoUserAgent;
    if (!m_offer.offeredTo(agent))
        return ServiceResponse::bytes("application/json; charset=utf-8", noUpdateBody);
    // The url is built from the address this request came in on, so the download points back at
    // the host the client actually reached.
    nlohmann::json answer = {
        {"version", m_offer.version},    {"publish_date", m_offer.publishDate},
        {"info", m_offer.info},          {"url", ServiceUrls::base(request) + installerPath},
        {"file_name", m_offer.fileName}, {"sha256", m_offer.sha256Hex},
        {"size", m_offer.size}};
    // The signature key is left out entirely when describe could not sign.
    if (!m_offer.signature.empty())
        answer["signature"] = m_offer.signature;
    return ServiceResponse::json(200, answer);
}

ServiceResponse SiteHandler::installer() const
{
    ServiceResponse response = ServiceResponse::bytes("application/octet-stream", m_installer);
    response.addHeader("Content-Disposition", "attachment; filename=\"" + std::string(installerName) + "\"");
    return response;
}
