#include "library/PageRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// The object that text holds, or nothing (with a logged line) when it holds anything else.
bool parseObject(const QByteArray& text, QJsonObject& object)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning("Unreadable page data: %s at offset %d", qUtf8Printable(error.errorString()), error.offset);
        return false;
    }
    if (!document.isObject()) {
        qWarning("Unreadable page data: not a JSON object");
        return false;
    }
    object = document.object();
    return true;
}

QString member(const QJsonObject& object, const QString& name)
{
    const QJsonValue value = object.value(name);
    if (value.isString())
        return value.toString();
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString();
    return QString();
}

// The member names of the valid JSON object in text, in text order (QJsonObject sorts them).
// Walks the top level only: a string right after "{" or a top-level "," is a name.
QStringList namesInOrder(const QByteArray& text)
{
    QStringList names;
    int depth = 0;
    bool expectName = false;
    for (int i = 0; i < text.size(); ++i) {
        const char character = text.at(i);
        if (character == '"') {
            int end = i + 1;
            while (end < text.size() && text.at(end) != '"')
                end += text.at(end) == '\\' ? 2 : 1;
            if (depth == 1 && expectName) {
                const QJsonArray decoded =
                    QJsonDocument::fromJson('[' + text.mid(i, end - i + 1) + ']').array();
                const QString name = decoded.at(0).toString();
                if (!names.contains(name))
                    names.append(name);
            }
            expectName = false;
            i = end;
        } else if (character == '{' || character == '[') {
            ++depth;
            expectName = depth == 1;
        } else if (character == '}' || character == ']') {
            --depth;
        } else if (character == ',') {
            expectName = depth == 1;
        }
    }
    return names;
}
} // namespace

PageRecord PageRecord::read(const QString& text)
{
    QJsonObject object;
    if (!parseObject(text.toUtf8(), object))
        return {};
    PageRecord record;
    record.id = member(object, QStringLiteral("uuid"));
    record.thumbnail = member(object, QStringLiteral("thumbnail_url"));
    if (record.thumbnail.isEmpty())
        record.thumbnail = member(object, QStringLiteral("image_url_thumbnail"));
    return record;
}

QStringList PageRecord::propertyNames(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QJsonObject object;
    if (!parseObject(bytes, object))
        return {};
    // The parser has the last word on what the names are; the scan only gives their order.
    QStringList names;
    for (const QString& name : namesInOrder(bytes)) {
        if (object.contains(name))
            names.append(name);
    }
    for (const QString& name : object.keys()) {
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}
