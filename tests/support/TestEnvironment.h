#pragma once

#include <QString>

namespace TestEnvironment {

// The folder of the fixtures under tests/data.
QString dataPath(const QString& relativePath);

// Removes the settings file and everything else in the data directory, so each test case
// starts like a first run.
void clearDataDirectory();

} // namespace TestEnvironment
