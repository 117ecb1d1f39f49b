#pragma once

#include <QObject>
#include <QVariant>

#include <functional>

// Waits for the answer to one asynchronous player call. The answer arrives as a queued call of
// reply() on this object's thread; the callback then deletes itself.
class MpvCallback : public QObject
{
    Q_OBJECT
public:
    explicit MpvCallback(std::function<void(QVariant)> callable, QObject* parent = nullptr);

public slots:
    void reply(const QVariant& value);

private:
    std::function<void(QVariant)> m_callable;
};
