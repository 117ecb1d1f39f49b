#include "bridge/Paragraph.h"

#include "app/Directories.h"
#include "app/Settings.h"
#include "bridge/WebApi.h"

#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWebView>

Paragraph::Paragraph(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint |
                   Qt::WindowStaysOnTopHint);
    setStyleSheet(QStringLiteral("background-color:transparent;"));

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect fallback = defaultRect(screen ? screen->availableGeometry().size() : QSize(1920, 1040));
    setGeometry(openSettings()->value(SettingsKeys::ComponentRect, fallback).toRect());

    const QString url = localPageUrl(QStringLiteral("/local/paragraph.html"));
    m_view = new QWebView(this);
    setObjectName(QStringLiteral("paragraph"));
    m_view->resize(size());
    m_view->load(QUrl(url, QUrl::TolerantMode));
    m_view->show();

    m_bridge = new WebApi(m_view);
    m_bridge->bindView(m_view);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
}

QRect Paragraph::defaultRect(const QSize& availableSize)
{
    return QRect(availableSize.width() / 2 - 400, availableSize.height() - 200, 800, 500);
}

void Paragraph::startDrag()
{
    m_dragging = true;
}

void Paragraph::endDrag()
{
    m_dragging = false;
    openSettings()->setValue(SettingsKeys::ComponentRect, geometry());
}
