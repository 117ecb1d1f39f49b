#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TokenStore;

// The members of the authorization JSON, in the order the client writes them.
struct AuthorizationFields
{
    std::string t;
    std::string token;
    std::string urlsign;
    std::string userid;
};

enum class VerifyStatus
{
    Accepted,
    MissingAuthorization,
    MalformedAuthorization,
    Expired,
    SignatureMismatch,
    UnknownToken,
};

struct Verification
{
    VerifyStatus status = VerifyStatus::MissingAuthorization;
    std::string userid; // the signed-in user when a known token came with the request

    bool accepted() const { return status == VerifyStatus::Accepted; }
};

// Checks the client's request signature: an "Authorization" header "QYN " + base64 of
// {"t":…,"token":…,"urlsign":…,"userid":…}, where t is base64 of the decimal Unix time plus
// a fixed offset and urlsign is base64 HMAC-SHA1 under the salt over the URL text after the
// host. The signed media URL carries the same JSON in its "token" query member instead.
class RequestVerifier
{
public:
    static constexpr std::int64_t timeOffset = 19820711;
    static constexpr std::int64_t allowedSkewSeconds = 300;
    static constexpr std::string_view salt = "%8Rkotv5Mbq41x";
    static constexpr std::string_view authorizationScheme = "QYN ";
    static constexpr std::string_view mediaTokenMember = "&token=";

    explicit RequestVerifier(const TokenStore& tokens);

    // A header-signed request; signedTexts are the texts the client may have signed.
    Verification verifyHeader(std::string_view authorization, const std::vector<std::string>& signedTexts,
                              std::int64_t nowUnix) const;

    // The signed media URL: path + "?agent=…" is signed, "&token=QYN …" follows it.
    Verification verifyMediaTarget(std::string_view target, std::int64_t nowUnix) const;

    // What a client signs for this request: the text after "scheme://host" of the URL it
    // printed, which keeps an explicit port (":8642/api/…") and shows escapes decoded the way
    // Qt prints them. Every plausible form is listed; one matching signature is enough.
    static std::vector<std::string> signedTexts(std::string_view target, std::string_view hostHeader,
                                                unsigned short localPort);

    // "QYN " + base64 JSON; nullopt when any layer is malformed.
    static std::optional<AuthorizationFields> parseAuthorization(std::string_view value);

    // base64 of HMAC-SHA1(salt, message).
    static std::string urlSignature(std::string_view message);

    // "t" for a Unix time: base64 of the decimal text of time + offset.
    static std::string timeStamp(std::int64_t unixTime);

    static const char* errorCode(VerifyStatus status);
    static const char* errorMessage(VerifyStatus status);

private:
    Verification verifyFields(const AuthorizationFields& fields, const std::vector<std::string>& signedTexts,
                              std::int64_t nowUnix) const;

    const TokenStore& m_tokens;
};
