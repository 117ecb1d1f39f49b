/*
 * Converts QVariant values read from the player without failing. Each reader first rejects invalid
 * variants and custom registered types. It then returns the caller's fallback, or an empty string
 * or container, whenever Qt cannot convert.
 */
#include "media/PlayerValue.h"

namespace PlayerValue {

bool isUsable(const QVariant& value)
{
    // Types at or above QMetaType::User are custom registered types, so only Qt's built-in types
    // pass.
    return value.isValid() && value.userType() < QMetaType::User;
}

double toDouble(const QVariant& value, double fallback)
{
    if (!isUsable(value) || !value.canConvert<double>())
        return fallback;
    // canConvert only says a conversion path exists; ok also catches values such as the text "abc"
    // that still fail to convert.
    bool ok = false;
    const double result = value.toDouble(&ok);
    return ok ? result : fallback;
}

bool toBool(const QVariant& value, bool fallback)
{
    if (!isUsable(value) || !value.canConvert<bool>())
        return fallback;
    return value.toBool();
}

int64_t toInt64(const QVariant& value, int64_t fallback)
{
    if (!isUsable(value) || !value.canConvert<qlonglong>())
        return fallback;
    bool ok = false;
    const qlonglong result = value.toLongLong(&ok);
    return ok ? result : fallback;
}

QString toText(const QVariant& value)
{
    if (!isUsable(value) || !value.canConvert<QString>())
        return QString();
    return value.toString();
}

QVariantList toList(const QVariant& value)
{
    // A string is refused explicitly, so text never comes back as a list.
    if (!isUsable(value) || value.userType() == QMetaType::QString || !value.canConvert<QVariantList>())
        return QVariantList();
    return value.toList();
}

QVariantMap toMap(const QVariant& value)
{
    if (!isUsable(value) || !value.canConvert<QVariantMap>())
        return QVariantMap();
    return value.toMap();
}

QVariantMap lowerCaseKeys(const QVariantMap& map)
{
    QVariantMap lowered;
    // QVariantMap iterates in ascending key order, so for keys "A" and "a" the value of "a", which
    // sorts later, is the one kept.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        lowered.insert(it.key().toLower(), it.value());
    return lowered;
}

} // namespace PlayerValue
