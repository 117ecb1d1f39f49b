/*
 * Keeps the set of coalesced property names and, per name, only the last held value, drained as
 * one batch by takeAll.
 */
#include "media/PropertyThrottle.h"

void PropertyThrottle::addNames(const QSet<QString>& names)
{
    m_names.unite(names);
}

bool PropertyThrottle::isThrottled(const QString& name) const
{
    return m_names.contains(name);
}

void PropertyThrottle::hold(const QString& name, const QVariant& value, uint64_t userData)
{
    // QMap::insert overwrites, so holding a name twice keeps only the second value and userData.
    m_pending.insert(name, Pending{name, value, userData});
}

QVector<PropertyThrottle::Pending> PropertyThrottle::takeAll()
{
    QVector<Pending> values;
    values.reserve(m_pending.size());
    // QMap iterates in key order, which gives the ascending-name result.
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        values.append(it.value());
    m_pending.clear();
    return values;
}
