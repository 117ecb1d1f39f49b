#pragma once

#include <QString>

// The player's log lines arrive as "[prefix] level: text".
namespace MpvLogLine {

QString format(const QString& prefix, const QString& level, const QString& text);

// The level word of a formatted line, empty when the line does not have the shape.
QString level(const QString& line);

// "fatal", "error", "warn" and "info" lines go to the program log; the chattier levels do not.
bool isInfoOrMoreSevere(const QString& line);

} // namespace MpvLogLine
