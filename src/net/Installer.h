#pragma once

#include <QString>

#include <functional>

// The downloaded update installer. Only a file that matched the signed release reaches these
// functions; the program never runs a downloaded file itself outside Windows.
namespace Installer {

// Always the same file in the data directory, written with "/" separators: "lumo_update.exe"
// on Windows, "lumo_update.deb" elsewhere (the package manager recognises a package file by it).
QString path();

// What installs a verified installer; true when the system took it over. Tests put a recorder
// in place of the system.
using InstallStep = std::function<bool(const QString& verifiedPath)>;

// Windows: starts the installer without arguments as a process of its own, so that it keeps
// running after this program quits. Elsewhere: hands the package to the system, through
// "pkexec apt-get install" when both are there, else to the desktop's handler for the file (its
// package installer). False when nothing took it.
bool handToSystem(const QString& verifiedPath);

} // namespace Installer
