/*
 * Turns the texts a page sends into the enum values and back, through fixed name tables. Parsing
 * needs an exact, case-sensitive match; an unknown text is logged and gives nullopt, and naming a
 * value the table lacks gives an empty string.
 */
#include "bridge/PageState.h"

#include <QDebug>

namespace PageState {

namespace {
template <typename Value, size_t Count>
std::optional<Value> parse(const char* what, const QString& text,
                           const std::pair<const char*, Value> (&names)[Count])
{
    // A linear scan where the first matching entry wins; the tables are a few entries long.
    for (const auto& [name, value] : names) {
        if (text == QLatin1String(name))
            return value;
    }
    // Only the parse path logs; the caller decides whether nullopt leaves its state unchanged.
    qWarning("Ignored unknown %s state \"%s\"", what, qUtf8Printable(text));
    return std::nullopt;
}

template <typename Value, size_t Count>
QString nameOf(Value value, const std::pair<const char*, Value> (&names)[Count])
{
    for (const auto& [name, known] : names) {
        if (known == value)
            return QLatin1String(name);
    }
    // None is in no table, so modeName(Mode::None) and repeatName(Repeat::None) both return an
    // empty string.
    return QString();
}

const std::pair<const char*, Mode> modeNames[] = {
    {"read", Mode::Read}, {"dictation", Mode::Dictation}, {"fillword", Mode::Fillword}};
const std::pair<const char*, Repeat> repeatNames[] = {{"repeat", Repeat::Sequence},
                                                      {"repeated", Repeat::Article},
                                                      {"repeatSen", Repeat::Sentence},
                                                      {"repeateSen", Repeat::SentenceAtEnd}};
// The page sends these as the words "true" and "false"; no name function exists for this table.
const std::pair<const char*, LoadPosition> loadPositionNames[] = {{"true", LoadPosition::FollowText},
                                                                  {"false", LoadPosition::SentenceEnds}};
} // namespace

std::optional<Mode> parseMode(const QString& text)
{
    return parse("mode", text, modeNames);
}

std::optional<Repeat> parseRepeat(const QString& text)
{
    return parse("repeat", text, repeatNames);
}

// Any other text, such as "True" or "1", gives false (seconds), and unlike the parsers it is not
// logged.
bool parseClickInMilliseconds(const QString& text)
{
    return text == QLatin1String("true");
}

std::optional<LoadPosition> parseLoadPosition(const QString& text)
{
    return parse("load-position", text, loadPositionNames);
}

QString modeName(Mode mode)
{
    return nameOf(mode, modeNames);
}

QString repeatName(Repeat repeat)
{
    return nameOf(repeat, repeatNames);
}

} // namespace PageState
