#pragma once

#include <QRect>
#include <QWidget>

class QWebView;
class WebApi;

// The frameless, transparent, always-on-top desktop window that shows the current sentence.
class Paragraph : public QWidget
{
    Q_OBJECT
public:
    explicit Paragraph(QWidget* parent = nullptr);

    void startDrag();
    void endDrag();
    bool isDragging() const { return m_dragging; }

    QWebView* view() const { return m_view; }
    WebApi* bridge() const { return m_bridge; }

    // Bottom-centre placement on a screen whose available area is availableSize.
    static QRect defaultRect(const QSize& availableSize);

private:
    bool m_dragging = false;
    QWebView* m_view = nullptr;
    WebApi* m_bridge = nullptr;
};
