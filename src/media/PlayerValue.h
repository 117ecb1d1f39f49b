#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>

// Reading player values that may be missing: a value is usable when it is not an error marker
// (its type is a built-in one) and converts to the wanted type; otherwise the fallback is used.
namespace PlayerValue {

bool isUsable(const QVariant& value);

double toDouble(const QVariant& value, double fallback);
bool toBool(const QVariant& value, bool fallback);
int64_t toInt64(const QVariant& value, int64_t fallback);
// A null string when not usable.
QString toText(const QVariant& value);
QVariantList toList(const QVariant& value);
QVariantMap toMap(const QVariant& value);

// The map with lower-cased keys; of keys that differ only in case the later one (in the map's
// key order) wins.
QVariantMap lowerCaseKeys(const QVariantMap& map);

} // namespace PlayerValue
