#pragma once

#include <QString>
#include <QtGlobal>

// The process-wide message handler: one line per message appended to the log file.
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Where logMessageHandler writes; set once at start-up before the handler is installed.
void setLogFilePath(const QString& path);
QString logFilePath();

// Settles the log path for applicationName and installs logMessageHandler. Needs no
// application object, so messages from the framework's own start-up are logged too.
void installLogging(const QString& applicationName);

// "Debug: %1", "Warning: %1", "Critical: %1", "Fatal: %1"; an empty line for any other type.
QString formatLogLine(QtMsgType type, const QString& message);
