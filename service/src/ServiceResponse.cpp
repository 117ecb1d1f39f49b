#include "ServiceResponse.h"

namespace {
constexpr const char* jsonType = "application/json; charset=utf-8";
}

ServiceResponse ServiceResponse::json(unsigned status, const nlohmann::json& value)
{
    ServiceResponse response;
    response.status = status;
    response.contentType = jsonType;
    // Replacement instead of an exception for text that is not UTF-8.
    response.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return response;
}

ServiceResponse ServiceResponse::error(unsigned status, const std::string& code, const std::string& message)
{
    return json(status, nlohmann::json{{"error", code}, {"message", message}});
}

ServiceResponse ServiceResponse::redirect(const std::string& location)
{
    // No JSON or archive type here: the client routes replies by type, and a redirect's own
    // body must not be taken for content.
    ServiceResponse response;
    response.status = 302;
    response.contentType = "text/plain; charset=utf-8";
    response.body = "Found: " + location + "\n";
    response.addHeader("Location", location);
    return response;
}

ServiceResponse ServiceResponse::bytes(const std::string& contentType, std::string body)
{
    ServiceResponse response;
    response.contentType = contentType;
    response.body = std::move(body);
    return response;
}

ServiceResponse ServiceResponse::fromFile(const std::string& contentType, FileSlice file)
{
    ServiceResponse response;
    response.contentType = contentType;
    response.file = std::move(file);
    return response;
}

void ServiceResponse::addHeader(std::string name, std::string value)
{
    headers.emplace_back(std::move(name), std::move(value));
}

std::string ServiceResponse::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (key == name)
            return value;
    }
    return {};
}
