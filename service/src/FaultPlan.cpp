/*
 * Keeps the faults armed per route by the test control endpoint. arm stores or removes an entry,
 * take hands out one use per request and drops the entry when its count runs out, and describe
 * reports what is left. The two name functions map each FaultKind to its control-endpoint name and
 * back.
 */
#include "FaultPlan.h"

std::optional<FaultKind> FaultPlan::kindFromName(std::string_view name)
{
    if (name == "http-500")
        return FaultKind::ServerError;
    if (name == "cut-body")
        return FaultKind::CutBody;
    if (name == "slow-body")
        return FaultKind::SlowBody;
    if (name == "wrong-content-type")
        return FaultKind::WrongContentType;
    return std::nullopt;
}

const char* FaultPlan::nameOf(FaultKind kind)
{
    switch (kind) {
    case FaultKind::ServerError:
        return "http-500";
    case FaultKind::CutBody:
        return "cut-body";
    case FaultKind::SlowBody:
        return "slow-body";
    case FaultKind::WrongContentType:
        return "wrong-content-type";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

void FaultPlan::arm(const std::string& route, const Fault& fault)
{
    // A count of zero or below disarms the route instead of storing an entry that could never
    // fire.
    if (fault.remaining <= 0)
        m_faults.erase(route);
    else
        m_faults[route] = fault;
}

std::optional<Fault> FaultPlan::take(const std::string& route)
{
    const auto found = m_faults.find(route);
    if (found == m_faults.end())
        return std::nullopt;
    // Copied before the count drops, so the caller gets the fault as armed. With remaining 1 the
    // entry is erased and this copy is the last use.
    const Fault fault = found->second;
    if (--found->second.remaining <= 0)
        m_faults.erase(found);
    return fault;
}

nlohmann::json FaultPlan::describe() const
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [route, fault] : m_faults) {
        list.push_back({{"route", route},
                        {"fault", nameOf(fault.kind)},
                        {"count", fault.remaining},
                        {"delay_ms", fault.pauseMilliseconds}});
    }
    return list;
}
