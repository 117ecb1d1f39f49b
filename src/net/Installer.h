#pragma once

#include <QString>

// The downloaded update installer.
namespace Installer {

// Always the same file in the data directory, written with "/" separators: "lumo_update.exe"
// on Windows, "lumo_update" elsewhere.
QString path();

// Starts the installer without arguments as a process of its own, so that it keeps running
// after this program quits; outside Windows it is made executable first. False when it could
// not be started.
bool start(const QString& path);

} // namespace Installer
