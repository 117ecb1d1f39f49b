#pragma once

#include <optional>
#include <string>
#include <string_view>

// The newer client the update check offers, when the service was started with one.
struct UpdateOffer
{
    std::string version; // empty: no update is offered
    std::string publishDate;
    std::string info;

    bool enabled() const { return !version.empty(); }

    // The client version inside an agent text "/kelmar_lumo_es_desktop/3.5.0/…/".
    static std::optional<std::string> agentVersion(std::string_view agent);

    // Numeric comparison of dotted versions ("3.10" > "3.9"); missing parts count as 0.
    static int compareVersions(std::string_view a, std::string_view b);

    // Offered to this agent: always when the agent names no version, else when it is older.
    bool offeredTo(std::string_view agent) const;
};
