#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// How the body goes out: whole, or broken on purpose by an armed test fault.
enum class Delivery
{
    Whole,
    CutBody,  // the headers promise the whole body, half of it is sent, then the connection closes
    SlowBody, // the body goes out in small pieces with pauses between them
};

// Part of a file on disk, sent piece by piece as the connection takes it, so that no request ever
// holds more than one piece of a file in memory.
struct FileSlice
{
    std::filesystem::path path;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct ServiceResponse
{
    unsigned status = 200;
    std::string contentType;
    std::string body;
    std::optional<FileSlice> file; // when set, the body comes from here and `body` stays empty
    std::vector<std::pair<std::string, std::string>> headers;
    std::string route; // the route name, used to arm faults and in the log
    Delivery delivery = Delivery::Whole;
    int pauseMilliseconds = 0;

    static ServiceResponse json(unsigned status, const nlohmann::json& value);
    // {"error": code, "message": message}
    static ServiceResponse error(unsigned status, const std::string& code, const std::string& message);
    static ServiceResponse redirect(const std::string& location);
    static ServiceResponse bytes(const std::string& contentType, std::string body);
    static ServiceResponse fromFile(const std::string& contentType, FileSlice file);

    std::uint64_t bodySize() const { return file ? file->length : body.size(); }

    void addHeader(std::string name, std::string value);
    // The value of an extra header, empty when absent.
    std::string header(const std::string& name) const;
};
