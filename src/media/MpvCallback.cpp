/*
 * Runs its callable once with the answer in reply(), then schedules its own deletion, so each
 * callback serves exactly one answer.
 */
#include "media/MpvCallback.h"

#include <QDebug>

MpvCallback::MpvCallback(std::function<void(QVariant)> callable, QObject* parent)
    : QObject(parent), m_callable(std::move(callable))
{
    Q_ASSERT(m_callable);
}

void MpvCallback::reply(const QVariant& value)
{
    if (m_callable)
        m_callable(value);
    else
        qWarning() << "MpvCallback: reply without a callable";
    deleteLater();
}
