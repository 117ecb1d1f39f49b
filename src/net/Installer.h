#pragma once

#include <QString>

#include <functional>

// The downloaded update installer, and what installs it once it matched the signed release
// (the system's own step is Installer::handToSystem in net/SystemInstaller.h).
namespace Installer {

// Always the same file in the data directory, written with "/" separators: "lumo_update.exe"
// on Windows, "lumo_update.deb" elsewhere (the package manager recognises a package file by it).
QString path();

// What installs a verified installer; true when the system took it over. Tests put a recorder
// in place of the system.
using InstallStep = std::function<bool(const QString& verifiedPath)>;

} // namespace Installer
