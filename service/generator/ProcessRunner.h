#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Runs a tool (espeak-ng, ffmpeg) without a shell, so no text needs quoting.
namespace ProcessRunner {

// Runs program with arguments in folder; its output goes to logFile. False with a reason
// (including the end of the log) when it cannot start or does not exit with 0.
bool run(const std::vector<std::string>& command, const std::filesystem::path& folder,
         const std::filesystem::path& logFile, std::string* error);

} // namespace ProcessRunner
