#include "library/PageRecord.h"

#include <QScriptEngine>
#include <QScriptValueIterator>

namespace {
QScriptValue evaluate(QScriptEngine& engine, const QString& text)
{
    const QScriptValue value = engine.evaluate(QStringLiteral("value=") + text);
    if (engine.hasUncaughtException()) {
        qWarning("Unreadable page data: %s", qUtf8Printable(value.toString()));
        engine.clearExceptions();
        return QScriptValue();
    }
    return value;
}

QString member(const QScriptValue& object, const QString& name)
{
    const QScriptValue value = object.property(name);
    return value.isUndefined() || value.isNull() ? QString() : value.toString();
}
} // namespace

PageRecord PageRecord::read(const QString& text)
{
    QScriptEngine engine;
    const QScriptValue value = evaluate(engine, text);
    if (!value.isObject())
        return {};
    PageRecord record;
    record.id = member(value, QStringLiteral("uuid"));
    record.thumbnail = member(value, QStringLiteral("thumbnail_url"));
    if (record.thumbnail.isEmpty())
        record.thumbnail = member(value, QStringLiteral("image_url_thumbnail"));
    return record;
}

QStringList PageRecord::propertyNames(const QString& text)
{
    QScriptEngine engine;
    const QScriptValue value = evaluate(engine, text);
    QStringList names;
    if (!value.isObject())
        return names;
    for (QScriptValueIterator it(value); it.hasNext();) {
        it.next();
        names.append(it.name());
    }
    return names;
}
