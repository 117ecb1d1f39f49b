/*
 * Checks request signatures. The authorization value is a scheme word followed by base64 of a JSON
 * object with t and urlsign, plus optional token and userid. verifyHeader reads it from the
 * header, verifyMediaTarget from the target after mediaTokenMember, and both end in verifyFields.
 * That checks the time window, then an HMAC-SHA1 of a target spelling against urlsign, then the
 * token. signedTexts lists the spellings a client may have signed, and any one matching is enough.
 */
#include "RequestVerifier.h"

#include "Crypto.h"
#include "TokenStore.h"
#include "UrlText.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>

namespace {

// t is base64 of plain decimal digits. At most 15 digits keeps value*10 inside int64. "123" gives
// 123, while an empty text, a sign or any other non-digit gives nullopt.
std::optional<std::int64_t> parseTime(std::string_view encoded)
{
    const std::optional<std::string> decimal = Crypto::base64Decode(encoded);
    if (!decimal || decimal->empty() || decimal->size() > 15)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : *decimal) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool sameText(const std::string& a, const std::string& b)
{
    // Lengths are compared first; CRYPTO_memcmp then takes the same time whichever bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// A required member that is missing gives nullopt, and an optional one gives an empty string. A
// present non-string member gives nullopt either way.
std::optional<std::string> stringMember(const nlohmann::json& object, const char* name, bool required)
{
    const auto found = object.find(name);
    if (found == object.end())
        return required ? std::nullopt : std::optional<std::string>(std::string());
    if (!found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

void addUnique(std::vector<std::string>& list, std::string text)
{
    if (std::find(list.begin(), list.end(), text) == list.end())
        list.push_back(std::move(text));
}

// "h:8080" gives "8080" and "[::1]:443" gives "443". "[::1]", a colon-free host, or a port that is
// empty, non-numeric or longer than five characters give an empty view.
std::string_view portOfHost(std::string_view host)
{
    const auto colon = host.rfind(':');
    if (colon == std::string_view::npos)
        return {};
    const auto bracket = host.rfind(']');
    if (bracket != std::string_view::npos && bracket > colon)
        return {}; // a bare IPv6 literal
    const std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return {};
    return port;
}

} // namespace

RequestVerifier::RequestVerifier(const TokenStore& tokens) : m_tokens(tokens) {}

std::string RequestVerifier::urlSignature(std::string_view message)
{
    return Crypto::base64Encode(Crypto::hmacSha1(salt, message));
}

std::string RequestVerifier::timeStamp(std::int64_t unixTime)
{
    // timeOffset is added before encoding, and verifyFields subtracts it again.
    return Crypto::base64Encode(std::to_string(unixTime + timeOffset));
}

std::optional<AuthorizationFields> RequestVerifier::parseAuthorization(std::string_view value)
{
    // The value must begin with the scheme word; the rest is the base64 JSON.
    if (!UrlText::startsWith(value, authorizationScheme))
        return std::nullopt;
    const std::optional<std::string> jsonText =
        Crypto::base64Decode(value.substr(authorizationScheme.size()));
    if (!jsonText)
        return std::nullopt;
    const nlohmann::json object = nlohmann::json::parse(*jsonText, nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    const auto t = stringMember(object, "t", true);
    const auto token = stringMember(object, "token", false);
    const auto urlsign = stringMember(object, "urlsign", true);
    const auto userid = stringMember(object, "userid", false);
    // t and urlsign are required; token and userid default to empty.
    if (!t || !token || !urlsign || !userid)
        return std::nullopt;
    return AuthorizationFields{*t, *token, *urlsign, *userid};
}

std::vector<std::string> RequestVerifier::signedTexts(std::string_view target, std::string_view hostHeader,
                                                      unsigned short localPort)
{
    // The empty prefix stands for the bare target. The Host port and the local port are added, and
    // duplicates are dropped. With Host "h:8443" on local port 8443, the prefixes are "" and
    // ":8443", and each is joined to the raw target and its prettyDecode form.
    std::vector<std::string> prefixes{std::string()};
    const std::string_view hostPort = portOfHost(hostHeader);
    if (!hostPort.empty())
        addUnique(prefixes, ":" + std::string(hostPort));
    addUnique(prefixes, ":" + std::to_string(localPort));

    std::vector<std::string> texts;
    const std::string pretty = UrlText::prettyDecode(target);
    for (const std::string& prefix : prefixes) {
        addUnique(texts, prefix + std::string(target));
        addUnique(texts, prefix + pretty);
    }
    return texts;
}

Verification RequestVerifier::verifyHeader(std::string_view authorization,
                                           const std::vector<std::string>& signedTexts,
                                           std::int64_t nowUnix) const
{
    // An absent header is reported apart from a malformed one.
    if (authorization.empty())
        return {VerifyStatus::MissingAuthorization, {}};
    const std::optional<AuthorizationFields> fields = parseAuthorization(authorization);
    if (!fields)
        return {VerifyStatus::MalformedAuthorization, {}};
    return verifyFields(*fields, signedTexts, nowUnix);
}

Verification RequestVerifier::verifyMediaTarget(std::string_view target, std::int64_t nowUnix) const
{
    // The first occurrence splits the target: everything before it is what was signed, and
    // everything after is the percent-encoded authorization value.
    const auto tokenAt = target.find(mediaTokenMember);
    if (tokenAt == std::string_view::npos)
        return {VerifyStatus::MissingAuthorization, {}};
    const std::string_view signedPart = target.substr(0, tokenAt);
    std::string authorization = UrlText::percentDecode(target.substr(tokenAt + mediaTokenMember.size()));
    // A form encoder on the way may have turned the blank after the scheme word into '+'.
    if (UrlText::startsWith(authorization, "QYN+"))
        authorization[3] = ' ';
    const std::optional<AuthorizationFields> fields = parseAuthorization(authorization);
    if (!fields)
        return {VerifyStatus::MalformedAuthorization, {}};
    // Unlike signedTexts, no port prefixes are tried here.
    std::vector<std::string> texts{std::string(signedPart)};
    addUnique(texts, UrlText::prettyDecode(signedPart));
    return verifyFields(*fields, texts, nowUnix);
}

Verification RequestVerifier::verifyFields(const AuthorizationFields& fields,
                                           const std::vector<std::string>& signedTexts,
                                           std::int64_t nowUnix) const
{
    const std::optional<std::int64_t> stamped = parseTime(fields.t);
    if (!stamped)
        return {VerifyStatus::MalformedAuthorization, {}};
    // Both directions count. If stamped is now + timeOffset + 10, skew is 10 and passes only when
    // allowedSkewSeconds is at least 10.
    const std::int64_t skew = *stamped - timeOffset - nowUnix;
    if (skew > allowedSkewSeconds || skew < -allowedSkewSeconds)
        return {VerifyStatus::Expired, {}};

    // The signature is computed for each candidate text until one matches.
    const bool signatureMatches =
        std::any_of(signedTexts.begin(), signedTexts.end(),
                    [&](const std::string& text) { return sameText(urlSignature(text), fields.urlsign); });
    if (!signatureMatches)
        return {VerifyStatus::SignatureMismatch, {}};

    // A valid signature with no token is accepted with an empty user.
    if (fields.token.empty())
        return {VerifyStatus::Accepted, {}};
    const std::optional<std::string> user = m_tokens.userFor(fields.token);
    // The user id travels beside the token; both come from the same sign-in and must agree.
    if (!user || *user != fields.userid)
        return {VerifyStatus::UnknownToken, {}};
    return {VerifyStatus::Accepted, *user};
}

const char* RequestVerifier::errorCode(VerifyStatus status)
{
    switch (status) {
    case VerifyStatus::Accepted:
        return "ok";
    case VerifyStatus::MissingAuthorization:
        return "missing_authorization";
    case VerifyStatus::MalformedAuthorization:
        return "malformed_authorization";
    case VerifyStatus::Expired:
        return "signature_expired";
    case VerifyStatus::SignatureMismatch:
        return "signature_mismatch";
    case VerifyStatus::UnknownToken:
        return "unknown_token";
    }
    // Reached only for a value outside the listed enumerators.
    return "unauthorized";
}

const char* RequestVerifier::errorMessage(VerifyStatus status)
{
    switch (status) {
    case VerifyStatus::Accepted:
        return "";
    case VerifyStatus::MissingAuthorization:
        return "请求缺少签名。";
    case VerifyStatus::MalformedAuthorization:
        return "请求签名格式错误。";
    case VerifyStatus::Expired:
        return "请求签名已过期，请检查系统时间。";
    case VerifyStatus::SignatureMismatch:
        return "请求签名无效。";
    case VerifyStatus::UnknownToken:
        return "登录已失效，请重新登录。";
    }
    return "未授权。";
}
