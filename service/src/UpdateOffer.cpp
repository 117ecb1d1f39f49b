#include "UpdateOffer.h"

#include <cctype>

namespace {
constexpr std::string_view agentPrefix = "/kelmar_lumo_es_desktop/";

// Next dotted component as a number; advances position past it and its dot.
unsigned long long nextComponent(std::string_view text, std::size_t& position)
{
    unsigned long long value = 0;
    while (position < text.size() && text[position] != '.') {
        const char c = text[position++];
        if (std::isdigit(static_cast<unsigned char>(c)) && value < 1000000000ULL)
            value = value * 10 + static_cast<unsigned long long>(c - '0');
    }
    if (position < text.size())
        ++position;
    return value;
}
} // namespace

std::optional<std::string> UpdateOffer::agentVersion(std::string_view agent)
{
    const auto at = agent.find(agentPrefix);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view rest = agent.substr(at + agentPrefix.size());
    const auto slash = rest.find('/');
    const std::string_view version = rest.substr(0, slash);
    if (version.empty())
        return std::nullopt;
    return std::string(version);
}

int UpdateOffer::compareVersions(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        const auto x = nextComponent(a, i);
        const auto y = nextComponent(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool UpdateOffer::offeredTo(std::string_view agent) const
{
    if (!enabled())
        return false;
    const std::optional<std::string> current = agentVersion(agent);
    return !current || compareVersions(*current, version) < 0;
}
