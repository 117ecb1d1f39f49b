/*
 * Builds and reads back player log lines of the form "[prefix] level: text", and filters them by
 * severity.
 */
#include "media/MpvLogLine.h"

#include <QStringList>

namespace MpvLogLine {

QString format(const QString& prefix, const QString& level, const QString& text)
{
    return QStringLiteral("[%1] %2: %3").arg(prefix, level, text);
}

QString level(const QString& line)
{
    if (!line.startsWith(QLatin1Char('[')))
        return QString();
    // indexOf finds the first "] ", so a prefix that itself contains "] " is cut there.
    const int close = line.indexOf(QStringLiteral("] "));
    if (close < 0)
        return QString();
    const int colon = line.indexOf(QLatin1Char(':'), close + 2);
    if (colon < 0)
        return QString();
    // For example, "[cplayer] warn: x" gives close 8 and colon 14, so mid(10, 4) is "warn".
    return line.mid(close + 2, colon - close - 2);
}

bool isInfoOrMoreSevere(const QString& line)
{
    static const QStringList severe{QStringLiteral("fatal"), QStringLiteral("error"), QStringLiteral("warn"),
                                    QStringLiteral("info")};
    // A malformed line yields an empty level, which matches none of these, so it is left out.
    return severe.contains(level(line));
}

} // namespace MpvLogLine
