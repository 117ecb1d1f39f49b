/*
 * Reads the command line with Boost.Program_options into a ServiceOptions and fills every default
 * that depends on the environment. Folders and the release key fall back to paths beside the
 * program or under the user's state directory. The update offer's date and notes get defaults only
 * when an offer is enabled. A nullopt return with exitCode set tells the caller to stop: 0 after
 * help, 2 after bad options.
 */
#include "ServiceOptions.h"

#include <boost/program_options.hpp>

#include <cstdlib>
#include <ctime>
#include <ostream>
#include <unistd.h>

namespace po = boost::program_options;

namespace {

// On Linux, /proc/self/exe links to the running program. If it cannot be read, the current
// directory is used instead, or an empty path if that also fails.
std::filesystem::path executableFolder()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : self.parent_path();
}

// service-content beside the program in the build tree; <prefix>/share/miravela-service/content
// for an installed one (bin/ beside share/).
std::filesystem::path defaultContentFolder()
{
    const std::filesystem::path folder = executableFolder();
    std::error_code ec;
    if (std::filesystem::exists(folder / "service-content", ec))
        return folder / "service-content";
    const std::filesystem::path installed = folder.parent_path() / "share/miravela-service/content";
    // When neither folder exists, the build-tree path is returned anyway, so later use names that
    // location.
    return std::filesystem::exists(installed, ec) ? installed : folder / "service-content";
}

std::filesystem::path defaultStateFolder()
{
    // Empty variables are treated like unset ones; for example, XDG_STATE_HOME="" with
    // HOME=/home/u gives /home/u/.local/state/miravela-service.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::filesystem::path(state) / "miravela-service";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/state/miravela-service";
    return std::filesystem::temp_directory_path() / "miravela-service";
}

// The date is in UTC. "YYYY-MM-DD" plus the terminating NUL needs 11 of the 16 bytes.
std::string today()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

} // namespace

std::optional<ServiceOptions> ServiceOptions::parse(int argc, char** argv, std::ostream& out,
                                                    std::ostream& err, int& exitCode)
{
    ServiceOptions options;
    // A wider type lets a value such as 70000 reach the range check below instead of wrapping into
    // an unsigned short.
    unsigned int port = options.port;
    std::string content;
    std::string state;
    std::string releaseKey;
    po::options_description description(
        "miravela-service: the Miravela sample service (http and https on one port)");
    description.add_options()("help,h", "show this help")(
        "address", po::value<std::string>(&options.address)->default_value(options.address),
        "address to listen on")("port", po::value<unsigned int>(&port)->default_value(port),
                                "port to listen on (0: any free port)")(
        "content", po::value<std::string>(&content),
        "content folder made by the content generator (default: service-content beside the program, "
        "else ../share/miravela-service/content)")(
        "state", po::value<std::string>(&state),
        "state folder for the certificates and issued tokens (default: $XDG_STATE_HOME/miravela-service)")(
        "offer-update", po::value<std::string>(&options.update.version),
        "make the update check offer this client version to older clients")(
        "update-date", po::value<std::string>(&options.update.publishDate),
        "publish date of the offered update (default: today)")(
        "update-info", po::value<std::string>(&options.update.info), "release notes of the offered update")(
        "release-key", po::value<std::string>(&releaseKey),
        "Ed25519 private key (PEM) that signs the offered update (default: release-signing-key.pem beside "
        "the program, made by the build)")("test-controls", po::bool_switch(&options.testControls),
                                           "enable the loopback fault control endpoint /control/faults")(
        "quiet", "do not log each request");

    po::variables_map values;
    try {
        // store can throw on an unknown option or a value that does not parse. notify writes the
        // bound variables, which is why the defaults above were set in options first.
        po::store(po::parse_command_line(argc, argv, description), values);
        po::notify(values);
    } catch (const po::error& error) {
        err << "miravela-service: " << error.what() << "\n" << description << std::endl;
        exitCode = 2;
        return std::nullopt;
    }
    // Help is checked only after a successful parse, so a bad option next to --help still reports
    // the error with code 2.
    if (values.count("help")) {
        out << description << std::endl;
        exitCode = 0;
        return std::nullopt;
    }
    if (port > 65535) {
        err << "miravela-service: port out of range: " << port << std::endl;
        exitCode = 2;
        return std::nullopt;
    }
    options.port = static_cast<unsigned short>(port);
    // "quiet" takes no value; only its presence counts.
    options.logRequests = values.count("quiet") == 0;
    options.contentFolder = content.empty() ? defaultContentFolder() : std::filesystem::path(content);
    options.stateFolder = state.empty() ? defaultStateFolder() : std::filesystem::path(state);
    // The key path is set even when no update is offered.
    options.update.signingKey = releaseKey.empty() ? executableFolder() / "release-signing-key.pem"
                                                   : std::filesystem::path(releaseKey);
    if (options.update.enabled()) {
        if (options.update.publishDate.empty())
            options.update.publishDate = today();
        if (options.update.info.empty())
            options.update.info = "修复了若干问题，提升了播放的稳定性。";
    }
    return options;
}
