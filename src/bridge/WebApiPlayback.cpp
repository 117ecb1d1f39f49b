// WebApi's playback slots: they hand the page's requests to the playback session, which owns the
// sentence timeline, and place the video inside the main window.
#include "bridge/WebApi.h"

#include "app/MainWindow.h"
#include "app/WebStorage.h"
#include "bridge/PageFrame.h"
#include "bridge/PlayManagerPlayer.h"
#include "media/LumoLayout.h"
#include "media/VideoEventFilter.h"
#include "net/HttpManager.h"

#include <QApplication>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>

void WebApi::initPlay(const QString& src, const QString& type, const QList<int>& startTime,
                      const QString& mediaType)
{
    // releaseUnusedMemory runs before the session gets the request, so it happens ahead of the
    // session starting the new source.
    releaseUnusedMemory();
    m_session.initPlay(src, type, startTime, mediaType);
}

void WebApi::initPlay(const QString& src, const QString& type, const QList<int>& startTime)
{
    // The three-argument form passes "audio" as the media type.
    initPlay(src, type, startTime, QStringLiteral("audio"));
}

void WebApi::setFmId(const QString& fmArticleId)
{
    m_session.setFmId(fmArticleId);
}

void WebApi::setState(const QString& stateName, const QString& state)
{
    // Only "repeat" and "mode" are handled; any other state name is ignored. m_repeatState takes
    // the page's text only when it parses, so an unparsable value changes neither it nor the
    // session.
    if (stateName == QLatin1String("repeat")) {
        if (const auto repeat = PageState::parseRepeat(state)) {
            m_repeatState = state;
            m_session.setRepeat(*repeat);
        }
    } else if (stateName == QLatin1String("mode")) {
        // An unparsable mode is dropped, and the session keeps its current mode.
        if (const auto mode = PageState::parseMode(state))
            m_session.setMode(*mode);
    }
}

void WebApi::cancelPlay()
{
    m_session.cancelPlay();
}

void WebApi::resetMedia()
{
    m_session.resetMedia();
}

void WebApi::positionChanged(qint64 position)
{
    // The page's number is multiplied by 1000 before it becomes a MediaTime, so 12 reaches the
    // session as MediaTime(12000).
    m_session.positionChanged(MediaTime(position * 1000));
}

void WebApi::play(qint64 position)
{
    m_session.playFromPage(position);
}

void WebApi::pause()
{
    m_session.pause();
}

void WebApi::setClickState(const QString& state)
{
    m_session.setClickInMilliseconds(PageState::parseClickInMilliseconds(state));
}

void WebApi::setVolume(int volume)
{
    m_session.setVolume(volume);
    // m_volume is read back from the session, not copied from the argument, so it holds whatever
    // value the session kept.
    m_volume = m_session.volume();
}

void WebApi::resetSpeed()
{
    m_session.setSpeed(1.0);
}

void WebApi::togglePlayback()
{
    m_session.togglePlayback();
}

void WebApi::stepVolume(bool up)
{
    m_session.stepVolume(up);
    // As in setVolume, the stored volume follows the session after the step.
    m_volume = m_session.volume();
}

void WebApi::stepSpeed(bool up)
{
    m_session.stepSpeed(up);
}

void WebApi::setLoadPositionState(const QString& loadPositionState)
{
    if (const auto state = PageState::parseLoadPosition(loadPositionState))
        m_session.setLoadPosition(*state);
}

void WebApi::loadPosition(int position)
{
    m_session.loadPosition(position);
}

void WebApi::setDictationIndex(int index)
{
    m_session.setDictationIndex(index);
}

void WebApi::setFillwordIndex(int index)
{
    m_session.setFillwordIndex(index);
}

void WebApi::fillwordSuccessAction()
{
    m_session.fillwordSuccessAction();
}

void WebApi::setPlayIndex(int index)
{
    m_session.setPlayIndex(index);
}

void WebApi::jumpToNextSentence()
{
    // Sentence steps go through the page's script, not the session, so the page chooses the
    // sentence; previous works the same way.
    evaluateIn(m_frame, QStringLiteral("media.nextSentence();"));
}

void WebApi::jumpToPreviousSentence()
{
    evaluateIn(m_frame, QStringLiteral("media.previousSentence();"));
}

void WebApi::durationChanged(qint64 duration)
{
    // The same scaling by 1000 as positionChanged.
    m_session.durationChanged(MediaTime(duration * 1000));
}

void WebApi::mediaStatusChanged(KoDataBase::PlayManager::MediaStatus mediaStatus)
{
    using Status = PlaybackSession::Status;
    // Each listed player status maps to one session status; any value not listed here is not
    // forwarded.
    switch (mediaStatus) {
    case KoDataBase::PlayManager::LoadingMedia:
        m_session.mediaStatusChanged(Status::Loading);
        break;
    case KoDataBase::PlayManager::LoadedMedia:
        m_session.mediaStatusChanged(Status::Loaded);
        break;
    case KoDataBase::PlayManager::BufferingMedia:
        m_session.mediaStatusChanged(Status::Buffering);
        break;
    case KoDataBase::PlayManager::BufferedMedia:
        m_session.mediaStatusChanged(Status::Buffered);
        break;
    case KoDataBase::PlayManager::EndOfMedia:
        m_session.mediaStatusChanged(Status::End);
        break;
    }
}

SessionPlayer* WebApi::createPlayer()
{
    // Each call builds a new player. Its widget joins the main window's central layout, an
    // application-wide event filter is installed, and the player's time, length and status signals
    // feed the session directly. Sentence and translation text flow the other way, from WebApi to
    // the player.
    m_playManager = new KoDataBase::PlayManager();
    QWidget* video = m_playManager->widget();
    m_mainWindow->centralLayout()->addWidget(video);

    m_videoFilter = std::make_unique<VideoEventFilter>(this);
    qApp->installEventFilter(m_videoFilter.get());

    // Milliseconds, not the whole seconds of the older reports: sentence ends are met on time.
    connect(m_playManager, &KoDataBase::PlayManager::timeChanged, this,
            [this](MediaTime position) { m_session.positionChanged(position); });
    connect(m_playManager, &KoDataBase::PlayManager::lengthChanged, this,
            [this](MediaTime length) { m_session.durationChanged(length); });
    connect(m_playManager, &KoDataBase::PlayManager::mediaStatusChanged, this, &WebApi::mediaStatusChanged);
    connect(this, &WebApi::sentenceTextChanged, m_playManager, &KoDataBase::PlayManager::setSentenceText);
    connect(this, &WebApi::translationTextChanged, m_playManager,
            &KoDataBase::PlayManager::setTranslationText);

    // WebApi owns the wrapper through m_player. The returned pointer is valid only while m_player
    // holds it, and a later createPlayer call replaces and destroys it.
    m_player = std::make_unique<PlayManagerPlayer>(m_playManager);
    return m_player.get();
}

void WebApi::resolveOnlineSource(const QString& source, std::function<void(const QString&)> open)
{
    // The success flag of the HEAD request is ignored: open runs with the returned URL either way.
    HttpManager::instance()->head(source, [open](bool, const QString& url) { open(url); });
}

void WebApi::placeVideo()
{
    // The layout is invalidated after placing, so it lays the video out again.
    showVideoFrame();
    if (m_mainWindow)
        m_mainWindow->centralLayout()->invalidate();
}

void WebApi::runLater(int milliseconds, std::function<void()> action)
{
    // With this as the context, the action is dropped if WebApi is destroyed before the timer
    // fires.
    QTimer::singleShot(milliseconds, this, std::move(action));
}

void WebApi::showVideoFrame()
{
    // Nothing is placed for audio, before createPlayer, while the video widget is hidden, or
    // without a main window.
    if (!m_session.isVideo() || !m_playManager || !m_playManager->widget()->isVisible() || !m_mainWindow)
        return;
    QWidget* video = m_playManager->widget();
    if (m_mainWindow->isFullScreen()) {
        // In full screen the video covers the whole window, and the page is not asked.
        video->setGeometry(0, 0, m_mainWindow->width(), m_mainWindow->height());
        return;
    }
    // The page answers "x,y,width,height". KeepEmptyParts keeps four parts when a field is empty,
    // and an empty field parses as 0.
    const QStringList parts = evaluateIn(m_frame, QStringLiteral("media.showVideoFrame();"))
                                  .toString()
                                  .split(QLatin1Char(','), Qt::KeepEmptyParts);
    // Any other count leaves the geometry unchanged.
    if (parts.size() != 4)
        return;
    // Every placement differs from the last by a pixel, so the widget is laid out again even when
    // the page reports the same rectangle twice.
    m_frameJitter = m_frameJitter != 1 ? 1 : -1;
    // int() truncates each value: with jitter 1, "10.6,20,300,200" gives x = int(11.6) = 11.
    video->setGeometry(int(parts[0].toDouble() + m_frameJitter), int(parts[1].toDouble()),
                       int(parts[2].toDouble()), int(parts[3].toDouble()));
}

void WebApi::raiseVideoFrame()
{
    if (m_playManager)
        m_playManager->widget()->raise();
}

void WebApi::lowerVideoFrame()
{
    if (m_playManager)
        m_playManager->widget()->lower();
}

void WebApi::setVideoFullscreen(const QString& state)
{
    // The state text is not read; each call toggles full screen.
    Q_UNUSED(state)
    if (!m_mainWindow)
        return;
    if (!m_mainWindow->isFullScreen()) {
        if (QWindow* window = m_mainWindow->windowHandle())
            window->setScreen(window->screen());
        m_mainWindow->showFullScreen();
        // Entering full screen hides the menu bar and shows the player's subtitles;
        // exitVideoFullscreen undoes both.
        m_mainWindow->setMenuBarVisible(false);
        if (m_playManager)
            m_playManager->setSubtitlesVisible(true);
    } else {
        exitVideoFullscreen();
    }
    // This runs after either branch: in full screen the video fills the window, and at normal size
    // the page is asked for the rectangle.
    showVideoFrame();
}

void WebApi::exitVideoFullscreen()
{
    if (!m_mainWindow)
        return;
    // Also reached from setVideoFullscreen when the window is already full screen.
    m_mainWindow->showNormal();
    m_mainWindow->setMenuBarVisible(true);
    if (m_playManager)
        m_playManager->setSubtitlesVisible(false);
}
