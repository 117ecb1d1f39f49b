#pragma once

#include <QString>
#include <QStringList>

// Page snippets: fixed templates with %1 … %n placeholders. Every value goes through
// escapeForSingleQuotes so that it stays inside the quotes the template puts around it.
namespace Snippet {

// Escapes backslash, both quotes, line breaks and U+2028/U+2029 for a single-quoted
// JavaScript string literal. Text without those characters comes back unchanged.
QString escapeForSingleQuotes(const QString& value);

// Substitutes the escaped arguments for %1 … %n in one pass, so text inside an argument
// is never taken for a placeholder.
QString fill(const QString& templateText, const QStringList& arguments);
QString fill(const QString& templateText, const QString* arguments, int count);

template <typename... Arguments> QString build(const QString& templateText, const Arguments&... arguments)
{
    // Position reports build a snippet many times a second: no list is allocated for them.
    const QString values[] = {QString(arguments)...};
    return fill(templateText, values, int(sizeof...(Arguments)));
}

} // namespace Snippet
