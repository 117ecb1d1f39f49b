#pragma once

#include <QObject>
#include <QPoint>

class QAction;
class QMenu;
class WebApi;

namespace KoDataBase {
class PlayManager;
}

// The program-wide player keys and mouse actions, seen before any widget gets them: space,
// sentence arrows, speed, volume, Escape and double-click for full screen, T for stay-on-top, and
// the video's context menu.
class VideoEventFilter : public QObject
{
    Q_OBJECT
public:
    explicit VideoEventFilter(WebApi* bridge);
    ~VideoEventFilter() override;

    QMenu* menu() const { return m_menu; }

public slots:
    void pause();
    void toggleFullScreen();
    void toggleSubtitle();
    void showMenu(QPoint p);
    void nextLine();
    void preLine();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(QObject* watched, QEvent* event);
    bool videoShown() const;
    // A text field has the keyboard: typed characters must reach it.
    static bool typingInTextField(QObject* watched);
    // A range input of the page has the focus: its arrows are its own.
    static bool sliderFocused(QObject* watched);

    WebApi* m_bridge;
    KoDataBase::PlayManager* m_playManager;
    QMenu* m_menu = nullptr;
    QAction* m_fullScreenAction = nullptr;
    QAction* m_exitFullScreenAction = nullptr;
    // A key press travels from the window to the focus widget and up to its parents as one event
    // object; it is handled once, until a key release ends it.
    const QEvent* m_handledKeyPress = nullptr;
    int m_handledKey = 0;
    int m_handledModifiers = 0;
};
