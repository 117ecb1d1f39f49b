#include "bridge/Snippet.h"

namespace Snippet {

QString escapeForSingleQuotes(const QString& value)
{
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
    QString result;
    result.reserve(templateText.size());
    for (int i = 0; i < templateText.size(); ++i) {
        const QChar character = templateText.at(i);
        // Templates hold at most nine placeholders, so one digit names the argument.
        if (character == QLatin1Char('%') && i + 1 < templateText.size()) {
            const int number = templateText.at(i + 1).digitValue();
            if (number >= 1 && number <= arguments.size()) {
                result += escapeForSingleQuotes(arguments.at(number - 1));
                ++i;
                continue;
            }
        }
        result += character;
    }
    return result;
}

} // namespace Snippet
