#pragma once

#include <QString>

// Hands a verified update installer to the system. Only a file that matched the signed release
// reaches it; the program never runs a downloaded file itself outside Windows.
namespace Installer {

// Windows: starts the installer without arguments as a process of its own, so that it keeps
// running after this program quits. Elsewhere: hands the package to the system, through
// "pkexec apt-get install" when both are there, else to the desktop's handler for the file (its
// package installer). False when nothing took it.
bool handToSystem(const QString& verifiedPath);

} // namespace Installer
