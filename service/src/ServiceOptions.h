#pragma once

#include "UpdateOffer.h"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

struct ServiceOptions
{
    std::string address = "127.0.0.1";
    unsigned short port = 8642;
    std::filesystem::path contentFolder;
    std::filesystem::path stateFolder;
    UpdateOffer update;
    bool testControls = false;
    bool logRequests = true;

    // nullopt when the program should end right away (help shown, or bad options); exitCode
    // then says how.
    static std::optional<ServiceOptions> parse(int argc, char** argv, std::ostream& out, std::ostream& err,
                                               int& exitCode);
};
