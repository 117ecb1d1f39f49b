/*
 * Handles the fault control endpoint. DELETE clears every armed fault, POST validates a JSON order
 * and arms one fault on a named route in the shared FaultPlan, and any other method only reports
 * the current plan. Each successful call answers with the plan's description.
 */
#include "ControlApi.h"

#include "FaultPlan.h"

#include <algorithm>

namespace {
ServiceResponse listing(const FaultPlan& faults)
{
    return ServiceResponse::json(200, {{"faults", faults.describe()}});
}
} // namespace

ControlApi::ControlApi(FaultPlan& faults, std::vector<std::string> routeNames)
    : m_faults(faults), m_routeNames(std::move(routeNames))
{}

ServiceResponse ControlApi::faults(const ServiceRequest& request) const
{
    if (request.method == "DELETE") {
        m_faults.clear();
        return listing(m_faults);
    }
    if (request.method != "POST")
        return listing(m_faults);

    // Parsing without exceptions turns bad JSON into a discarded value, which the object check
    // catches.
    const nlohmann::json order = nlohmann::json::parse(request.body, nullptr, false);
    if (!order.is_object())
        return ServiceResponse::error(400, "bad_request", "请求体必须是 JSON 对象。");
    const std::string route = order.value("route", std::string());
    if (std::find(m_routeNames.begin(), m_routeNames.end(), route) == m_routeNames.end())
        return ServiceResponse::error(400, "unknown_route", "未知的路由：" + route);
    const std::optional<FaultKind> kind = FaultPlan::kindFromName(order.value("fault", std::string()));
    if (!kind)
        return ServiceResponse::error(400, "unknown_fault",
                                      "fault 必须是 http-500、cut-body、slow-body 或 wrong-content-type。");
    // A missing count defaults to 1 and a missing delay_ms to 200. Values out of range are
    // clamped, so a count of -3 arms 0 and an oversized delay becomes
    // FaultPlan::maximumPauseMilliseconds.
    const nlohmann::json count = order.value("count", nlohmann::json(1));
    const nlohmann::json pause = order.value("delay_ms", nlohmann::json(200));
    if (!count.is_number_integer() || !pause.is_number_integer())
        return ServiceResponse::error(400, "bad_request", "count 与 delay_ms 必须是整数。");
    Fault fault;
    fault.kind = *kind;
    fault.remaining =
        static_cast<int>(std::clamp<long long>(count.get<long long>(), 0, FaultPlan::maximumCount));
    fault.pauseMilliseconds = static_cast<int>(
        std::clamp<long long>(pause.get<long long>(), 0, FaultPlan::maximumPauseMilliseconds));
    m_faults.arm(route, fault);
    return listing(m_faults);
}
