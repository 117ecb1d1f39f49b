/*
 * Builds the translucent, frameless, always-on-top sentence window, restores its rectangle from
 * settings, and loads the local paragraph page into a web view with its own WebApi bridge.
 * Dragging takes one of two paths: startDrag first asks the window system to move the window, and
 * only if that is refused grabs the mouse and moves the window itself. In a system move each
 * moveEvent restarts a 300 ms single-shot timer, and the drag ends once moves stop for that long.
 * On either path endDrag saves the final geometry to settings.
 */
#include "bridge/Paragraph.h"

#include "app/Directories.h"
#include "app/Settings.h"
#include "bridge/WebApi.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QUrl>
#include <QWebPage>
#include <QWebView>
#include <QWindow>

Paragraph::Paragraph(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint |
                   Qt::WindowStaysOnTopHint);
    setStyleSheet(QStringLiteral("background-color:transparent;"));

    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen a 1920×1040 area is assumed for the default placement.
    const QRect fallback = defaultRect(screen ? screen->availableGeometry().size() : QSize(1920, 1040));
    // A rectangle saved by an earlier drag takes precedence over the computed default.
    setGeometry(openSettings()->value(SettingsKeys::ComponentRect, fallback).toRect());

    const QString url = localPageUrl(QStringLiteral("/local/paragraph.html"));
    m_view = new QWebView(this);
    setObjectName(QStringLiteral("paragraph"));
    // The view is a plain child with no layout, so it takes the window's size only here.
    m_view->resize(size());
    // The page draws its own panel; around it the desktop shows through.
    QPalette palette = m_view->palette();
    palette.setBrush(QPalette::Base, Qt::transparent);
    m_view->page()->setPalette(palette);
    m_view->setAttribute(Qt::WA_TranslucentBackground);
    m_view->load(QUrl(url, QUrl::TolerantMode));
    m_view->show();

    m_bridge = new WebApi(m_view);
    m_bridge->bindView(m_view);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);

    m_systemMoveSettled.setSingleShot(true);
    m_systemMoveSettled.setInterval(300);
    connect(&m_systemMoveSettled, &QTimer::timeout, this, [this] {
        if (m_dragging && !m_followingMouse)
            endDrag();
    });
}

QRect Paragraph::defaultRect(const QSize& availableSize)
{
    // For a 1920×1040 area this gives x 560, y 840, 800 wide and 500 high.
    return QRect(availableSize.width() / 2 - 400, availableSize.height() - 200, 800, 500);
}

void Paragraph::startDrag()
{
    m_dragging = true;
    // startSystemMove returns false where the platform cannot move the window for us, so the
    // mouse-follow path is needed.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    // A window the window manager does not handle cannot be moved by it: follow the mouse.
    m_followingMouse = true;
    // The offset keeps the point that was grabbed under the cursor while it moves.
    m_grabOffset = QCursor::pos() - pos();
    grabMouse();
}

void Paragraph::endDrag()
{
    // Only the mouse-follow path grabbed the mouse, so only it has a grab to release.
    if (m_followingMouse) {
        m_followingMouse = false;
        releaseMouse();
    }
    m_systemMoveSettled.stop();
    m_dragging = false;
    openSettings()->setValue(SettingsKeys::ComponentRect, geometry());
}

void Paragraph::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Each move restarts the timer, so it fires only after 300 ms without any move.
    if (m_dragging && !m_followingMouse)
        m_systemMoveSettled.start();
}

void Paragraph::mouseMoveEvent(QMouseEvent* event)
{
    // Each move places the window at the cursor's global position less the grab offset.
    if (m_followingMouse)
        move(event->globalPos() - m_grabOffset);
    QWidget::mouseMoveEvent(event);
}

void Paragraph::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_followingMouse)
        endDrag();
    QWidget::mouseReleaseEvent(event);
}
