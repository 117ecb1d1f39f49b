/*
 * Starts command[0] in folder, with posix_spawnp searching PATH for it, stdin read from /dev/null
 * and both stdout and stderr going to the log, then waits for it to end. Success means only a
 * normal exit with status 0. Every other outcome writes a message to *error, so error must be
 * non-null, and a run that exits badly adds the end of its log to that message.
 */
#include "ProcessRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace ProcessRunner {

namespace {
// Returns at most the last 2000 bytes of the log; a log that cannot be opened gives an empty
// string.
std::string logTail(const std::filesystem::path& logFile)
{
    std::ifstream in(logFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

std::string joined(const std::vector<std::string>& command)
{
    std::string line;
    for (const std::string& part : command)
        line += (line.empty() ? "" : " ") + part;
    return line;
}
} // namespace

bool run(const std::vector<std::string>& command, const std::filesystem::path& folder,
         const std::filesystem::path& logFile, std::string* error)
{
    std::vector<char*> argv;
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // File actions run in order: stderr is duplicated from the log already opened on stdout, and
    // the log is opened before the chdir, so a relative logFile resolves against this process's
    // directory and not against folder.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        *error = "cannot start " + command.front() + ": " + std::strerror(spawned);
        return false;
    }
    int status = 0;
    // waitpid is called again whenever a signal interrupts it.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            *error = "lost " + command.front() + ": " + std::strerror(errno);
            return false;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    *error = joined(command) + " failed (in " + folder.string() + "):\n" + logTail(logFile);
    return false;
}

} // namespace ProcessRunner
