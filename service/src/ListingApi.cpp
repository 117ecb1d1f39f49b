/*
 * Builds the browsing API's JSON from catalog entries. channelJson and articleJson copy a fixed
 * set of public members and add absolute URLs built from the request's base, and the endpoints
 * wrap lists of these. The article endpoint also reads and parses the article's sentence file.
 * Sign-in asks TokenStore for a new guest identity and sets it as cookies.
 */
#include "ListingApi.h"

#include "ContentCatalog.h"
#include "ServiceUrls.h"
#include "TokenStore.h"

namespace {

// A missing or non-string member gives an empty string, so URLs are still built. A missing
// thumbnail yields base + "/" + "?v=1".
std::string text(const nlohmann::json& object, const char* name)
{
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only members present in the source are copied; absent ones stay absent rather than null.
nlohmann::json copyMembers(const nlohmann::json& from, std::initializer_list<const char*> names)
{
    nlohmann::json out = nlohmann::json::object();
    for (const char* name : names) {
        const auto found = from.find(name);
        if (found != from.end())
            out[name] = *found;
    }
    return out;
}

// Appends the last four characters of the id to a fixed prefix: "a1b2c3d4" gives the suffix
// "c3d4". Ids of four characters or fewer are used whole.
std::string nickname(const std::string& userid)
{
    return "游客" + (userid.size() > 4 ? userid.substr(userid.size() - 4) : userid);
}

} // namespace

ListingApi::ListingApi(const ContentCatalog& catalog, TokenStore& tokens)
    : m_catalog(catalog), m_tokens(tokens)
{}

nlohmann::json ListingApi::channelJson(const nlohmann::json& channel, const std::string& base) const
{
    nlohmann::json out = copyMembers(
        channel, {"uuid", "title", "title_cn", "description", "description_cn", "level", "color"});
    // Both thumbnail fields carry the same URL with "?v=1" appended.
    const std::string thumbnail = base + "/" + text(channel, "thumbnail") + "?v=1";
    out["thumbnail_url"] = thumbnail;
    out["image_url_thumbnail"] = thumbnail;
    // A catalog lookup per channel, so listing all channels walks every channel's articles.
    out["article_count"] = m_catalog.articlesOf(text(channel, "uuid")).size();
    return out;
}

nlohmann::json ListingApi::articleJson(const nlohmann::json& article, const std::string& base) const
{
    nlohmann::json out =
        copyMembers(article, {"uuid", "channel_uuid", "title", "title_cn", "summary", "summary_cn", "level",
                              "media_kind", "media_type", "publish_date", "duration_ms", "sentence_count"});
    const std::string uuid = text(article, "uuid");
    const std::string thumbnail = base + "/" + text(article, "thumbnail") + "?v=1";
    out["thumbnail_url"] = thumbnail;
    out["image_url_thumbnail"] = thumbnail;
    out["media_url"] = base + "/" + text(article, "media_file");
    out["audio_url"] = base + "/" + text(article, "audio_file");
    // These three are API paths keyed by the article uuid, not file paths from the entry.
    out["archive_url"] = base + "/api/v4/lumo/archive/" + uuid + "?type=0";
    out["media_link_url"] = base + "/api/v3/media/Mp3/" + uuid;
    out["sentence_url"] = base + "/api/v4/lumo/sentence/" + uuid;
    return out;
}

ServiceResponse ListingApi::channels(const ServiceRequest& request) const
{
    const std::string base = ServiceUrls::base(request);
    nlohmann::json list = nlohmann::json::array();
    for (const nlohmann::json& channel : m_catalog.channels())
        list.push_back(channelJson(channel, base));
    return ServiceResponse::json(200, {{"channels", list}});
}

ServiceResponse ListingApi::channel(const ServiceRequest& request, const std::string& uuid) const
{
    const nlohmann::json* channel = m_catalog.channel(uuid);
    if (!channel)
        return ServiceResponse::error(404, "not_found", "频道不存在。");
    const std::string base = ServiceUrls::base(request);
    nlohmann::json articles = nlohmann::json::array();
    for (const nlohmann::json* article : m_catalog.articlesOf(uuid))
        articles.push_back(articleJson(*article, base));
    return ServiceResponse::json(200, {{"channel", channelJson(*channel, base)}, {"articles", articles}});
}

ServiceResponse ListingApi::article(const ServiceRequest& request, const std::string& uuid) const
{
    const nlohmann::json* article = m_catalog.article(uuid);
    if (!article)
        return ServiceResponse::error(404, "not_found", "文章不存在。");
    // The sentence file is read on every request. A missing file and invalid JSON both end in the
    // 500 below, since the article itself exists.
    const std::optional<std::string> sentenceText = m_catalog.readFile(text(*article, "sentence_file"));
    const nlohmann::json sentences =
        sentenceText ? nlohmann::json::parse(*sentenceText, nullptr, false) : nlohmann::json();
    if (!sentences.is_object())
        return ServiceResponse::error(500, "content_unavailable", "文章内容暂时无法读取。");
    const std::string base = ServiceUrls::base(request);
    nlohmann::json body{{"article", articleJson(*article, base)},
                        {"start_times", sentences.value("start_times", nlohmann::json::array())},
                        {"sentences", sentences.value("sentences", nlohmann::json::array())}};
    // The channel is added only when the article's channel_uuid names one in the catalog.
    if (const nlohmann::json* channel = m_catalog.channel(text(*article, "channel_uuid")))
        body["channel"] = channelJson(*channel, base);
    return ServiceResponse::json(200, body);
}

ServiceResponse ListingApi::guestSignIn() const
{
    // A failed issue becomes a 500 rather than an anonymous answer.
    const std::optional<GuestIdentity> identity = m_tokens.issue();
    if (!identity)
        return ServiceResponse::error(500, "sign_in_failed", "登录失败，请稍后重试。");
    ServiceResponse response = ServiceResponse::json(
        200, {{"userid", identity->userid}, {"nickname", nickname(identity->userid)}, {"guest", true}});
    // Plain (not Secure) cookies: the client reaches this host over both http and https.
    response.addHeader("Set-Cookie", "token=" + identity->token + "; Path=/; HttpOnly");
    // Without HttpOnly, page scripts can read userid, while the token cookie stays hidden from
    // them.
    response.addHeader("Set-Cookie", "userid=" + identity->userid + "; Path=/");
    return response;
}

ServiceResponse ListingApi::userInfo(const std::string& userid) const
{
    // Any non-empty id is answered as a guest, with a nickname derived from it.
    if (userid.empty())
        return ServiceResponse::error(401, "not_signed_in", "尚未登录。");
    return ServiceResponse::json(200, {{"userid", userid}, {"nickname", nickname(userid)}, {"guest", true}});
}
