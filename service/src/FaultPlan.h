#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>

enum class FaultKind
{
    ServerError,      // "http-500"
    CutBody,          // "cut-body"
    SlowBody,         // "slow-body"
    WrongContentType, // "wrong-content-type"
};

struct Fault
{
    FaultKind kind = FaultKind::ServerError;
    int remaining = 1;
    int pauseMilliseconds = 200;
};

// Faults armed by the test control endpoint for the next requests of a route.
class FaultPlan
{
public:
    static constexpr int maximumCount = 1000;
    static constexpr int maximumPauseMilliseconds = 5000;

    static std::optional<FaultKind> kindFromName(std::string_view name);
    static const char* nameOf(FaultKind kind);

    // Replaces what was armed for the route.
    void arm(const std::string& route, const Fault& fault);
    // The fault for this request of the route, counting it off; nullopt when none is armed.
    std::optional<Fault> take(const std::string& route);
    void clear() { m_faults.clear(); }
    nlohmann::json describe() const;

private:
    std::map<std::string, Fault> m_faults;
};
