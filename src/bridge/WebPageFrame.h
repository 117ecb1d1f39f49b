#pragma once

#include "bridge/PageFrame.h"

#include <QObject>
#include <QPointer>
#include <QWebFrame>

// A web frame as a PageFrame. It lives as a child of the frame, so it goes with it and
// leaves the shared frame slots empty behind it.
class WebPageFrame : public QObject, public PageFrame
{
    Q_OBJECT
public:
    explicit WebPageFrame(QWebFrame* frame);
    ~WebPageFrame() override;

    QVariant evaluate(const QString& snippet) override;
    QWebFrame* frame() const { return m_frame; }

private:
    QPointer<QWebFrame> m_frame;
};
