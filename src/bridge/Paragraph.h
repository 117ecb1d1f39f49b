#pragma once

#include <QPoint>
#include <QRect>
#include <QTimer>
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

protected:
    void moveEvent(QMoveEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_dragging = false;
    // Where the window system moves the window, its move ends when the moves stop coming;
    // elsewhere the window follows the grabbed mouse until the button is released.
    QTimer m_systemMoveSettled;
    bool m_followingMouse = false;
    QPoint m_grabOffset;
    QWebView* m_view = nullptr;
    WebApi* m_bridge = nullptr;
};
