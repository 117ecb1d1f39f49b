#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

#include <cstdint>

// Bookkeeping for properties whose changes are coalesced: only the newest value per name waits
// for the next flush, and a flush hands them out in ascending name order.
class PropertyThrottle
{
public:
    struct Pending
    {
        QString name;
        QVariant value;
        uint64_t userData = 0;
    };

    // Names already throttled stay throttled.
    void addNames(const QSet<QString>& names);
    bool isThrottled(const QString& name) const;

    // Keeps value as the pending one for name, replacing an earlier pending value.
    void hold(const QString& name, const QVariant& value, uint64_t userData);
    bool hasPending() const { return !m_pending.isEmpty(); }

    // The pending values in ascending name order; nothing is pending afterwards.
    QVector<Pending> takeAll();

private:
    QSet<QString> m_names;
    QMap<QString, Pending> m_pending;
};
