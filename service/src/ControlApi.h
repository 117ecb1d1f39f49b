#pragma once

#include "ServiceRequest.h"
#include "ServiceResponse.h"

#include <string>
#include <vector>

class FaultPlan;

// The test control endpoint "/control/faults": arms faults for the next requests of a route.
// Reachable only when the service was started with test controls, and only from loopback.
class ControlApi
{
public:
    ControlApi(FaultPlan& faults, std::vector<std::string> routeNames);

    ServiceResponse faults(const ServiceRequest& request) const;

private:
    FaultPlan& m_faults;
    std::vector<std::string> m_routeNames;
};
