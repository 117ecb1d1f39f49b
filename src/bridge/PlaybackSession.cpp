#include "bridge/PlaybackSession.h"

#include "bridge/PageFrames.h"
#include "bridge/SessionHost.h"
#include "bridge/SessionPlayer.h"
#include "bridge/Snippet.h"
#include "net/SignedMediaUrl.h"

#include <algorithm>

namespace {
const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");
const QString kRead = QStringLiteral("read");
const QString kDictation = QStringLiteral("dictation");
const QString kFillword = QStringLiteral("fillword");
const QString kRepeatSentence = QStringLiteral("repeatSen");
constexpr int kDictationPauseMs = 1500;
} // namespace

PlaybackSession::PlaybackSession(SessionHost* host) : m_host(host) {}

void PlaybackSession::evaluate(const QString& snippet)
{
    evaluateIn(m_frame, snippet);
}

double PlaybackSession::startSeconds(int index) const
{
    return index >= 0 && index < m_startTimes.size() ? m_startTimes.at(index) / 1000.0 : 0.0;
}

int PlaybackSession::startMilliseconds(int index) const
{
    return index >= 0 && index < m_startTimes.size() ? m_startTimes.at(index) : 0;
}

void PlaybackSession::seek(double seconds)
{
    if (m_player)
        m_player->seek(seconds);
}

bool PlaybackSession::isVideoSource(const QString& src, const QString& mediaType)
{
    return src.toLower().indexOf(QLatin1String("mp4")) > 0 || mediaType == QLatin1String("4");
}

void PlaybackSession::initPlay(const QString& src, const QString& type, const QList<int>& startTime,
                               const QString& mediaType)
{
    m_playState = QStringLiteral("stop");
    m_loadPositionState = kFalse;
    m_endedFlag = false;
    m_currentIndex = 0;
    m_repeatCount = 0;
    m_startTimes = startTime;
    m_startTimesAscending = std::is_sorted(m_startTimes.cbegin(), m_startTimes.cend());
    m_waitingToReplay = false;
    ++m_generation;

    if (!m_host)
        return;
    if (!m_player)
        m_player = m_host->createPlayer();

    m_isVideo = isVideoSource(src, mediaType);
    if (m_isVideo) {
        m_player->setVideoVisible(true);
        m_host->placeVideo();
    } else {
        evaluate(QStringLiteral("media.hideVideoFrame();"));
        m_player->setVideoVisible(false);
    }

    if (type == QLatin1String("online")) {
        const int generation = m_generation;
        m_host->resolveOnlineSource(src, [this, generation](const QString& resolved) {
            // A newer medium replaced this one while its address was being resolved.
            if (generation == m_generation && m_player)
                m_player->open(resolved);
        });
    } else if (type == QLatin1String("local")) {
        QString path = src;
        m_player->open(path.remove(QStringLiteral("file:///")));
    }
}

void PlaybackSession::setFmId(const QString& fmArticleId)
{
    initPlay(signedMediaUrl(fmArticleId), QStringLiteral("online"), {}, QString());
}

void PlaybackSession::play(qint64 position)
{
    if (m_endedFlag) {
        seek(0);
        if (m_player)
            m_player->play();
        m_endedFlag = false;
    }
    const bool milliseconds = m_clickState == kTrue;
    if (position > 0 || (position == 0 && milliseconds))
        seek(milliseconds ? double(position / 1000) : double(position));
    if (m_player)
        m_player->setPaused(false);
    m_playState = QStringLiteral("play");
    evaluateIn(PageFrames::paragraphFrame(), QStringLiteral("paragraph.setPlayState('pause');"));
}

void PlaybackSession::pause()
{
    if (!m_player)
        return;
    m_player->setPaused(true);
    m_playState = QStringLiteral("pause");
    evaluateIn(PageFrames::paragraphFrame(), QStringLiteral("paragraph.setPlayState('play');"));
}

void PlaybackSession::cancelPlay()
{
    if (!m_player)
        return;
    m_player->setPaused(true);
    m_player->setVideoVisible(false);
}

void PlaybackSession::resetMedia()
{
    if (m_player)
        m_player->setVideoVisible(false);
}

void PlaybackSession::durationChanged(qint64 duration)
{
    m_duration = duration;
}

void PlaybackSession::positionChanged(qint64 position)
{
    if (m_duration == 0 || m_waitingToReplay)
        return;
    // The player reports the same whole second many times a second; its snippet is built once.
    const qint64 percent = position * 100 / m_duration;
    if (percent != m_playingPercent || m_playingSnippet.isEmpty()) {
        m_playingPercent = percent;
        m_playingSnippet =
            Snippet::build(QStringLiteral("media.setPlaying('%1');"), QString::number(percent));
    }
    evaluate(m_playingSnippet);
    const qint64 positionMs = position * 1000;
    if (m_loadPositionState == kTrue || (m_repeatState != kRepeatSentence && m_modeState == kRead))
        highlightSearch(positionMs);
    else
        endOfSentenceCheck(positionMs);
}

void PlaybackSession::highlightSearch(qint64 positionMs)
{
    const int count = m_startTimes.size();
    const QString highlight = QStringLiteral("media.highlight('%1');");
    if (count == 0) {
        m_currentIndex = -1;
        evaluate(Snippet::build(highlight, QStringLiteral("-1")));
        return;
    }
    // The first start time after the position ends the search: a start time equal to the
    // position already counts as reached. Pages send their start times in order, which allows
    // a binary search on every report; a list out of order is walked from the start.
    const auto begin = m_startTimes.cbegin();
    const auto end = m_startTimes.cend();
    auto next = begin;
    if (m_startTimesAscending) {
        next = std::upper_bound(begin, end, positionMs,
                                [](qint64 position, int start) { return position < start; });
    } else if (positionMs >= *begin) {
        next = std::find_if(begin + 1, end, [positionMs](int start) { return positionMs < start; });
    }
    const int index = int(next - begin) - 1;
    const bool pastLast = next == end;
    // In the last sentence the page is told on every report: it may have moved its own marker.
    if (index != m_currentIndex || pastLast) {
        m_currentIndex = index;
        evaluate(Snippet::build(highlight, QString::number(index)));
    }
}

void PlaybackSession::endOfSentenceCheck(qint64 positionMs)
{
    if (m_loadPositionState != kFalse)
        return;
    const int next = m_currentIndex + 1;
    if (next < 0 || next >= m_startTimes.size() || positionMs < m_startTimes.at(next))
        return;

    if (m_modeState == kDictation) {
        ++m_repeatCount;
        if (QString::number(m_repeatCount) == m_repeatTarget) {
            m_repeatCount = 0;
            evaluate(QStringLiteral("media.pause();"));
            reportPlayTimes();
            seek(startSeconds(m_currentIndex));
        } else {
            pause();
            replaySentenceAfterPause();
        }
    } else if (m_modeState == kFillword) {
        evaluate(QStringLiteral("media.pause();"));
        evaluate(QStringLiteral("media.setFillwordState(true);"));
    } else if (m_repeatState == kRepeatSentence) {
        seek(startSeconds(m_currentIndex));
    }
}

void PlaybackSession::replaySentenceAfterPause()
{
    // The learner gets a moment of silence before the sentence plays again. The event loop keeps
    // running meanwhile, but position reports are held back until the replay starts.
    m_waitingToReplay = true;
    const int generation = m_generation;
    const auto replay = [this, generation] {
        if (generation != m_generation)
            return;
        m_waitingToReplay = false;
        evaluate(QStringLiteral("media.play(0);"));
        reportPlayTimes();
        seek(startSeconds(m_currentIndex));
    };
    if (m_host)
        m_host->runLater(kDictationPauseMs, replay);
    else
        replay();
}

void PlaybackSession::reportPlayTimes()
{
    evaluate(Snippet::build(QStringLiteral("article.setPlayTimes('%1', '%2');"),
                            QString::number(m_currentIndex), QString::number(m_repeatCount)));
}

void PlaybackSession::mediaStatusChanged(Status status)
{
    switch (status) {
    case Status::Loading:
        evaluate(QStringLiteral("media.loadingStart();"));
        break;
    case Status::Loaded:
        evaluate(QStringLiteral("media.loadingEnd();"));
        evaluate(QStringLiteral("media.play(0);"));
        evaluate(QStringLiteral("media.highlight(0);"));
        break;
    case Status::Buffering:
        evaluate(QStringLiteral("media.bufferingStart();"));
        break;
    case Status::Buffered:
        evaluate(QStringLiteral("media.bufferingEnd();"));
        break;
    case Status::End:
        endOfMedia();
        break;
    }
}

void PlaybackSession::endOfMedia()
{
    m_playState = QStringLiteral("stop");
    if (m_modeState == kDictation) {
        if (m_repeatState == QLatin1String("repeateSen"))
            return;
        ++m_repeatCount;
        if (QString::number(m_repeatCount) == m_repeatTarget) {
            if (m_repeatState == QLatin1String("repeat"))
                evaluate(QStringLiteral("media.next();"));
            if (m_repeatState == QLatin1String("repeated")) {
                m_currentIndex = 0;
                m_repeatCount = 0;
                evaluate(QStringLiteral("article.initDictation(0);"));
            }
        }
        m_endedFlag = true;
        play(qint64(startSeconds(m_currentIndex)));
        reportPlayTimes();
    } else if (m_modeState == kFillword) {
        // The last sentence has no next start to stop at: its gap opens at the end.
        evaluate(QStringLiteral("media.pause();"));
        evaluate(QStringLiteral("media.setFillwordState(true);"));
    } else {
        m_endedFlag = true;
        evaluate(QStringLiteral("media.playEnd();"));
    }
}

void PlaybackSession::setState(const QString& stateName, const QString& state)
{
    if (stateName == QLatin1String("repeat")) {
        m_repeatState = state;
    } else if (stateName == QLatin1String("mode")) {
        m_modeState = state;
        if (state != kRead)
            return;
        if (m_playState == QLatin1String("pause")) {
            play(startMilliseconds(m_currentIndex));
            evaluate(QStringLiteral("if(media){media.updatePlayState();}"));
        }
        evaluate(Snippet::build(QStringLiteral("if(media){media.highlight('%1');}"),
                                QString::number(m_currentIndex)));
    }
}

void PlaybackSession::setPlayIndex(int index)
{
    m_currentIndex = index;
    m_loadPositionState = kFalse;
}

void PlaybackSession::setDictationIndex(int index)
{
    setFillwordIndex(index);
    m_repeatCount = 0;
}

void PlaybackSession::setFillwordIndex(int index)
{
    seek(startSeconds(index == -1 ? m_currentIndex : index));
    m_currentIndex = index;
}

void PlaybackSession::fillwordSuccessAction()
{
    ++m_currentIndex;
    if (m_currentIndex == m_startTimes.size()) {
        if (m_repeatState != QLatin1String("repeated")) {
            evaluate(QStringLiteral("media.next();"));
        } else {
            m_currentIndex = 0;
            seek(0);
        }
    }
    if (m_player)
        m_player->play();
    evaluate(Snippet::build(QStringLiteral("article.initIndex('%1', 'fillword');"),
                            QString::number(m_currentIndex)));
    evaluate(QStringLiteral("media.play();"));
}

void PlaybackSession::loadPosition(int position)
{
    const int count = m_startTimes.size();
    qint64 target = 0;
    if (position == 0) {
        m_currentIndex = 0;
        target = 1;
    } else if (position == 99) {
        m_currentIndex = count - 1;
        target = startMilliseconds(count - 1);
    } else {
        target = qint64(double(m_duration) * position / 100.0);
        const qint64 targetMs = target * 1000;
        if (count > 0) {
            if (targetMs < m_startTimes.at(0)) {
                m_currentIndex = -1;
                m_repeatCount = 0;
            } else {
                for (int i = 1; i < count; ++i) {
                    if (m_startTimes.at(i) > targetMs) {
                        m_currentIndex = i - 1;
                        m_repeatCount = 0;
                        break;
                    }
                }
            }
        }
    }
    const QString index = QString::number(m_currentIndex);
    evaluate(Snippet::build(
        QStringLiteral(
            "media.highlight('%1');article.initDictation('%1');article.initIndex('%1', 'fillword');"),
        index));
    play(m_modeState == kRead ? target : startMilliseconds(m_currentIndex));
    m_loadPositionState = kFalse;
}

void PlaybackSession::setVolume(int volume)
{
    if (m_player)
        m_player->setVolume(volume);
    evaluateIn(PageFrames::dataFrame(),
               Snippet::build(QStringLiteral("setData('volume', '%1');"), QString::number(volume)));
}
