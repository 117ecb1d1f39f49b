/*
 * Turns escaped, tagged subtitle strings into display text. Quote markers are replaced first, then
 * every angle-bracket tag is stripped.
 */
#include "media/SubtitleText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

namespace SubtitleText {

namespace {

QString restoreQuotes(QString text)
{
    text.replace(QStringLiteral("======"), QStringLiteral("'"));
    text.replace(QStringLiteral(";;;;;;"), QStringLiteral("\""));
    return text;
}

QString removeTags(QString text)
{
    // Static, so the pattern is compiled once; [^>]* stops at the first '>', so "<b>x</b>" becomes
    // "x".
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    return text.remove(tag);
}

} // namespace

QString cleanSentence(const QString& text)
{
    return removeTags(restoreQuotes(text));
}

QString cleanTranslation(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Non-JSON text only loses its tags. A JSON array parses without error, but object() of it is
    // empty, so the result is an empty string.
    if (error.error != QJsonParseError::NoError)
        return removeTags(text);
    return removeTags(restoreQuotes(document.object().value(QStringLiteral("chinese")).toString()));
}

} // namespace SubtitleText
