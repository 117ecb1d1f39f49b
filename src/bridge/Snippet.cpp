/*
 * Builds page snippets by putting values into fixed templates with %1–%9 placeholders, each value
 * escaped so it stays inside the single-quoted literal around it. fill makes one pass, copying
 * template text between placeholders and appending escaped arguments; the list overload and the
 * header's build both end in the pointer form.
 */
#include "bridge/Snippet.h"

#include <QVector>

#include <algorithm>

namespace Snippet {

namespace {
// Must list the same characters as the switch in escapeForSingleQuotes, or a value holding only a
// missing one comes back unescaped.
bool needsEscape(QChar character)
{
    switch (character.unicode()) {
    case '\\':
    case '\'':
    case '"':
    case '\n':
    case '\r':
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}
} // namespace

QString escapeForSingleQuotes(const QString& value)
{
    // Most values (numbers, ids, base64) need nothing, and then share the caller's data.
    if (std::none_of(value.cbegin(), value.cend(), needsEscape))
        return value;
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar character : value) {
        switch (character.unicode()) {
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\'':
            escaped += QStringLiteral("\\'");
            break;
        case '"':
            escaped += QStringLiteral("\\\"");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        case 0x2028:
            escaped += QStringLiteral("\\u2028");
            break;
        case 0x2029:
            escaped += QStringLiteral("\\u2029");
            break;
        default:
            escaped += character;
        }
    }
    return escaped;
}

QString fill(const QString& templateText, const QStringList& arguments)
{
    const QVector<QString> values = arguments.toVector();
    return fill(templateText, values.constData(), values.size());
}

QString fill(const QString& templateText, const QString* arguments, int count)
{
    QString result;
    result.reserve(templateText.size() + 16);
    int copiedUpTo = 0;
    // Stopping one short leaves a trailing '%' to the final append, so "50%" comes out unchanged.
    for (int i = 0; i + 1 < templateText.size(); ++i) {
        if (templateText.at(i) != QLatin1Char('%'))
            continue;
        // Templates hold at most nine placeholders, so one digit names the argument.
        const int number = templateText.at(i + 1).digitValue();
        // digitValue gives -1 for a non-digit, so "%a", "%0" and numbers above count stay as text;
        // with two arguments "%3" is kept.
        if (number < 1 || number > count)
            continue;
        result += QStringView(templateText).mid(copiedUpTo, i - copiedUpTo);
        result += escapeForSingleQuotes(arguments[number - 1]);
        // Skips both placeholder characters, so "f('%1')" with "a'b" yields "f('a\'b')".
        copiedUpTo = i + 2;
        ++i;
    }
    result += QStringView(templateText).mid(copiedUpTo);
    return result;
}

} // namespace Snippet
