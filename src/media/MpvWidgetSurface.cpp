// The video surface of MpvWidget: a native GL window (MpvVideoWindow) in a window container that
// fills the widget. A native window takes the mouse and keys itself and is always drawn above the
// widgets around it, so its input is passed on to the widget and it hides while a sibling covers
// the widget.
#include "media/MpvWidget.h"

#include "media/LogoDrawer.h"
#include "media/MpvProperties.h"
#include "media/MpvVideoWindow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWheelEvent>

void MpvWidget::createVideoSurface()
{
    m_videoWindow = new MpvVideoWindow(m_playerHandle.get());
    m_videoContainer = QWidget::createWindowContainer(m_videoWindow, this);
    m_videoContainer->setFocusPolicy(Qt::NoFocus);
    m_videoContainer->setGeometry(rect());
    m_videoWindow->installEventFilter(this);
    // Video can be shown now: a file opened before (see openMedia) gets its video track back.
    connect(m_videoWindow, &MpvVideoWindow::renderContextCreated, this,
            [this] { sendPropertyAsync(QString::fromLatin1(MpvProperty::VideoId), QStringLiteral("auto")); });
    connect(m_videoWindow, &MpvVideoWindow::frameSwapped, this, &MpvWidget::frameSwapped);
    connect(m_videoWindow->logo(), &LogoDrawer::logoSize, this, &MpvWidget::logoSizeChanged);
}

void MpvWidget::resizeEvent(QResizeEvent* event)
{
    m_videoContainer->setGeometry(rect());
    QWidget::resizeEvent(event);
}

bool MpvWidget::event(QEvent* event)
{
    // A page that puts itself in front of the video (lower) or the video back in front (raise).
    if (event->type() == QEvent::ZOrderChange && m_videoContainer)
        m_videoContainer->setVisible(!coveredBySibling());
    return QWidget::event(event);
}

bool MpvWidget::coveredBySibling() const
{
    const QWidget* parent = parentWidget();
    if (!parent)
        return false;
    // Children are kept in stacking order, the topmost last.
    const QObjectList& siblings = parent->children();
    for (int i = siblings.indexOf(const_cast<MpvWidget*>(this)) + 1; i < siblings.size(); ++i) {
        const auto* sibling = qobject_cast<const QWidget*>(siblings.at(i));
        if (sibling && !sibling->isWindow() && sibling->isVisibleTo(parent) &&
            sibling->geometry().intersects(geometry()))
            return true;
    }
    return false;
}

bool MpvWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_videoWindow)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        // The surface fills this widget: a position on one is the same position on the other.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        QMouseEvent forwarded(mouse->type(), mouse->localPos(), mapTo(window(), mouse->pos()),
                              mouse->screenPos(), mouse->button(), mouse->buttons(), mouse->modifiers(),
                              mouse->source());
        QApplication::sendEvent(this, &forwarded);
        // Widgets get their context menu event from the window they are in; this one has to be
        // made here, on the press as the desktop does it.
        if (mouse->type() == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, mouse->pos(), mouse->globalPos(),
                                   mouse->modifiers());
            QApplication::sendEvent(this, &menu);
        }
        return true;
    }
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        QWheelEvent forwarded(wheel->position(), wheel->globalPosition(), wheel->pixelDelta(),
                              wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                              wheel->inverted(), wheel->source());
        QApplication::sendEvent(this, &forwarded);
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The same event object: the program's key filter has seen it already and knows it again.
        QApplication::sendEvent(this, event);
        return true;
    default:
        return false;
    }
}

void MpvWidget::setCursorShown(bool shown)
{
    const Qt::CursorShape shape = shown ? Qt::ArrowCursor : Qt::BlankCursor;
    setCursor(shape);
    m_videoWindow->setCursor(shape);
}

bool MpvWidget::isLogoVisible() const
{
    return m_videoWindow->isLogoShown();
}

void MpvWidget::setSentenceLine(const QString& text)
{
    m_videoWindow->setSentenceLine(text);
}

void MpvWidget::setTranslationLine(const QString& text)
{
    m_videoWindow->setTranslationLine(text);
}

void MpvWidget::setSubtitleLinesShown(bool shown)
{
    m_videoWindow->setSubtitleLinesShown(shown);
}

QString MpvWidget::sentenceLine() const
{
    return m_videoWindow->sentenceLine();
}

QString MpvWidget::translationLine() const
{
    return m_videoWindow->translationLine();
}

bool MpvWidget::subtitleLinesShown() const
{
    return m_videoWindow->subtitleLinesShown();
}

QImage MpvWidget::grabFramebuffer()
{
    return m_videoWindow->grabScene();
}

QWindow* MpvWidget::videoSurface() const
{
    return m_videoWindow;
}
