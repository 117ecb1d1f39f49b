/*
 * Event filter that turns mouse and key events into player commands on the WebApi bridge.
 * eventFilter sorts events by type: double-clicks, context menus, and key presses and releases.
 * Key presses are deduplicated and then passed to handleKey. handleKey asks typingInTextField and
 * sliderFocused so that the page's text fields and range inputs keep their own keys. Returning
 * true consumes an event, and false lets it go on to its target. The context menu is built once,
 * on first use, and is owned by the filter.
 */
#include "media/VideoEventFilter.h"

#include "bridge/WebApi.h"
#include "media/PlayManager.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsSceneContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QWidget>

// The play manager is fetched once here and may be null; videoShown and the up/down arrow handling
// check for that.
VideoEventFilter::VideoEventFilter(WebApi* bridge) : m_bridge(bridge), m_playManager(bridge->playManager()) {}

VideoEventFilter::~VideoEventFilter()
{
    // The menu is created without a parent, so the filter deletes it.
    delete m_menu;
}

void VideoEventFilter::pause()
{
    m_bridge->togglePlayback();
}

void VideoEventFilter::toggleFullScreen()
{
    m_bridge->exitVideoFullscreen();
}

void VideoEventFilter::toggleSubtitle() {}

void VideoEventFilter::showMenu(QPoint p)
{
    // The menu is built on the first call only; later calls keep it, and the position is never
    // used here.
    Q_UNUSED(p)
    if (m_menu)
        return;
    m_menu = new QMenu();
    m_fullScreenAction = m_menu->addAction(tr("全屏显示"), this, &VideoEventFilter::toggleFullScreen);
    m_exitFullScreenAction =
        m_menu->addAction(tr("退出全屏 (ESC)"), this, &VideoEventFilter::toggleFullScreen);
    m_menu->addAction(tr("播放 / 暂停 (Space)"), this, &VideoEventFilter::pause);
    m_menu->addSeparator();
    m_menu->addAction(tr("上一句 (←)"), this, &VideoEventFilter::preLine);
    m_menu->addAction(tr("下一句 (→)"), this, &VideoEventFilter::nextLine);
    // Every action is left without a shortcut, so the keys named in the labels are acted on only
    // by handleKey.
    for (QAction* action : m_menu->actions())
        action->setShortcut(QKeySequence());
}

void VideoEventFilter::nextLine()
{
    m_bridge->jumpToNextSentence();
}

void VideoEventFilter::preLine()
{
    m_bridge->jumpToPreviousSentence();
}

bool VideoEventFilter::videoShown() const
{
    // False while there is no play manager.
    return m_playManager && m_playManager->widget()->isVisible();
}

bool VideoEventFilter::typingInTextField(QObject* watched)
{
    // The application's focus widget decides; the watched object is used only when no widget has
    // focus.
    QWidget* widget = QApplication::focusWidget();
    if (!widget)
        widget = qobject_cast<QWidget*>(watched);
    // For a web view the focused page element counts, not the widget. A script checks
    // document.activeElement: content-editable elements, textareas and text-like inputs count,
    // while a checkbox input gives false.
    if (auto view = qobject_cast<QWebView*>(widget)) {
        // The page's own text fields take typed characters.
        static const QString editableFocus = QStringLiteral(
            "(function (e) { return !!e && (e.isContentEditable || e.tagName === 'TEXTAREA' ||"
            " (e.tagName === 'INPUT' && /^(|text|search|email|url|tel|password|number)$/.test(e.type))); })"
            "(document.activeElement)");
        QWebFrame* frame = view->page()->currentFrame();
        // Without a current frame, nothing counts as typing.
        return frame && frame->evaluateJavaScript(editableFocus).toBool();
    }
    // Other widgets count as text fields when they accept input-method text.
    return widget && widget->testAttribute(Qt::WA_InputMethodEnabled);
}

bool VideoEventFilter::sliderFocused(QObject* watched)
{
    QWidget* widget = QApplication::focusWidget();
    if (!widget)
        widget = qobject_cast<QWidget*>(watched);
    // Only a range input in a web page counts; for any other widget the result is false.
    if (auto view = qobject_cast<QWebView*>(widget)) {
        static const QString rangeFocus =
            QStringLiteral("(function (e) { return !!e && e.tagName === 'INPUT' && e.type === 'range'; "
                           "})(document.activeElement)");
        QWebFrame* frame = view->page()->currentFrame();
        return frame && frame->evaluateJavaScript(rangeFocus).toBool();
    }
    return false;
}

bool VideoEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // Every double-click is consumed, wherever it lands.
        m_bridge->exitVideoFullscreen();
        return true;
    case QEvent::ContextMenu:
    case QEvent::GraphicsSceneContextMenu: {
        // Widget events carry globalPos and graphics-scene events carry screenPos; both are screen
        // coordinates, which is what popup needs.
        const QPoint position = event->type() == QEvent::ContextMenu
                                    ? static_cast<QContextMenuEvent*>(event)->globalPos()
                                    : static_cast<QGraphicsSceneContextMenuEvent*>(event)->screenPos();
        // The menu is created on any context-menu event, but shown only under the condition below.
        showMenu(position);
        // Right-clicks in the page stay the page's; on the video the player's menu opens.
        const auto widget = qobject_cast<QWidget*>(watched);
        QWidget* video = m_playManager ? m_playManager->widget() : nullptr;
        // The menu pops up only for the video widget or one of its descendants. The event is
        // passed on in every case.
        if (widget && video && (widget == video || video->isAncestorOf(widget)))
            m_menu->popup(position);
        return false;
    }
    case QEvent::KeyPress: {
        // Events are often built at the same address, so the key tells them apart too.
        const auto key = static_cast<QKeyEvent*>(event);
        // The same object with the same key and modifiers is the press travelling on to a parent,
        // so it passes unhandled and its action runs only once.
        if (event == m_handledKeyPress && key->key() == m_handledKey &&
            int(key->modifiers()) == m_handledModifiers)
            return false;
        m_handledKeyPress = event;
        m_handledKey = key->key();
        m_handledModifiers = int(key->modifiers());
        return handleKey(watched, event);
    }
    case QEvent::KeyRelease:
        // Clearing this lets the next press be handled, even one at the same address with the same
        // key.
        m_handledKeyPress = nullptr;
        return false;
    default:
        return false;
    }
}

bool VideoEventFilter::handleKey(QObject* watched, QEvent* event)
{
    auto key = static_cast<QKeyEvent*>(event);

    // Exactly Control alone; Control+Shift does not count.
    const bool ctrlOnly = key->modifiers() == Qt::ControlModifier;
    switch (key->key()) {
    case Qt::Key_Space:
        // Space reaches a focused text field unchanged.
        if (typingInTextField(watched))
            return false;
        m_bridge->togglePlayback();
        return true;
    case Qt::Key_T:
        if (!typingInTextField(watched)) {
            if (QWidget* window = QApplication::activeWindow()) {
                // XOR flips the stay-on-top flag. setWindowFlags hides the window, so show() makes
                // it visible again.
                window->setWindowFlags(window->window()->windowFlags() ^ Qt::WindowStaysOnTopHint);
                window->show();
            }
        }
        // The event goes on to its target whether or not the flag was toggled.
        return false;
    case Qt::Key_Escape:
        // Escape is never consumed; it exits full screen only while the video widget is visible.
        if (videoShown())
            m_bridge->exitVideoFullscreen();
        return false;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // A focused slider of the page (progress, volume) moves with the arrows the learner pressed.
        if (sliderFocused(watched))
            return false;
        // Shift with an arrow is the previous or next article, which the page's own keys handle.
        if (key->modifiers() & Qt::ShiftModifier)
            return false;
        if (key->key() == Qt::Key_Left)
            m_bridge->jumpToPreviousSentence();
        else
            m_bridge->jumpToNextSentence();
        // The sentence jump consumes the arrow key.
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Audio and video alike; in a text field the arrows move the caret.
        if (!m_playManager || typingInTextField(watched))
            return false;
        const bool up = key->key() == Qt::Key_Up;
        // Ctrl+Up/Down steps the speed, and plain or keypad arrows step the volume. Other
        // combinations, such as Shift+Up, pass through untouched.
        if (ctrlOnly)
            m_bridge->stepSpeed(up);
        else if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier)
            m_bridge->stepVolume(up);
        else
            return false;
        return true;
    }
    default:
        return false;
    }
}
