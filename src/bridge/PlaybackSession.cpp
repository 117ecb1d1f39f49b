#include "bridge/PlaybackSession.h"

#include "bridge/PageFrames.h"
#include "bridge/SessionHost.h"
#include "bridge/SessionPlayer.h"
#include "bridge/Snippet.h"
#include "media/PlayerKeys.h"
#include "net/SignedMediaUrl.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int kDictationPauseMs = 1500;
// Sentence boundaries this close ahead (in playing time) are met by a timer: position reports
// come only every tenth of a second or so, and a learner hears a stop that comes that much late.
constexpr MediaTime kBoundaryLookahead{300};
// A report is up to this old when it arrives; shortly before the boundary the player is asked
// where it really is, and the last stretch is timed from that.
constexpr MediaTime kReportAge{100};
constexpr MediaTime kMaxPadding{500};
constexpr qint64 kPageHeartbeatSeconds = 5;
} // namespace

PlaybackSession::PlaybackSession(SessionHost* host) : m_host(host) {}

void PlaybackSession::evaluate(const QString& snippet)
{
    evaluateIn(m_frame, snippet);
}

void PlaybackSession::evaluateInParagraph(const QString& snippet)
{
    evaluateIn(PageFrames::paragraphFrame(), snippet);
}

MediaTime PlaybackSession::replayStart(int index) const
{
    return std::max(MediaTime(0), startTime(index) - m_paddingBefore);
}

void PlaybackSession::setSentencePadding(MediaTime before, MediaTime after)
{
    m_paddingBefore = std::clamp(before, MediaTime(0), kMaxPadding);
    m_paddingAfter = std::clamp(after, MediaTime(0), kMaxPadding);
}

MediaTime PlaybackSession::startTime(int index) const
{
    return MediaTime(index >= 0 && index < m_startTimes.size() ? m_startTimes.at(index) : 0);
}

void PlaybackSession::seek(MediaTime target)
{
    ++m_boundaryWatch;
    // The page may have moved its bar itself; the first report after the seek sets it right.
    m_playingSecond = -1;
    m_playingPercent = -1;
    m_sentenceEndHandled = false;
    if (m_player)
        m_player->seek(target);
}

bool PlaybackSession::isVideoSource(const QString& src, const QString& mediaType)
{
    return src.toLower().indexOf(QLatin1String("mp4")) > 0 || mediaType == QLatin1String("4");
}

QString PlaybackSession::localSourcePath(const QString& src)
{
    const QUrl url(src, QUrl::TolerantMode);
    if (!url.isLocalFile())
        return src;
    QString path = url.toLocalFile();
    // "file:///" followed by an absolute path leaves a doubled slash in front.
    while (path.startsWith(QLatin1String("//")))
        path.remove(0, 1);
    // "file:///C:/a.mp3" may come out as "/C:/a.mp3" where drive letters mean nothing.
    if (path.size() > 2 && path.at(0) == QLatin1Char('/') && path.at(2) == QLatin1Char(':') &&
        path.at(1).isLetter())
        path.remove(0, 1);
    return path;
}

void PlaybackSession::initPlay(const QString& src, const QString& type, const QList<int>& startTime,
                               const QString& mediaType)
{
    m_playState = Play::Stop;
    m_loadPosition = LoadPosition::SentenceEnds;
    m_endedFlag = false;
    m_currentIndex = 0;
    m_repeatCount = 0;
    m_startTimes = startTime;
    m_startTimesAscending = std::is_sorted(m_startTimes.cbegin(), m_startTimes.cend());
    cancelReplay();
    m_sentenceEndHandled = false;
    // The new medium's length arrives with its own reports.
    m_length.reset();
    m_playingPercent = -1;
    m_playingSecond = -1;
    ++m_generation;
    ++m_boundaryWatch;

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
        m_player->open(localSourcePath(src));
    }
}

void PlaybackSession::setFmId(const QString& fmArticleId)
{
    initPlay(signedMediaUrl(fmArticleId), QStringLiteral("online"), {}, QString());
}

void PlaybackSession::playFromPage(qint64 position)
{
    if (m_clickInMilliseconds && position >= 0)
        resume(MediaTime(position));
    else if (position > 0)
        resume(MediaTime(position * 1000));
    else
        resume();
}

void PlaybackSession::cancelReplay()
{
    ++m_replayWatch;
    m_waitingToReplay = false;
}

void PlaybackSession::resume(std::optional<MediaTime> target)
{
    // Playing on by any other way ends the silence before a dictation replay.
    cancelReplay();
    if (m_endedFlag) {
        seek(MediaTime::zero());
        if (m_player)
            m_player->play();
        m_endedFlag = false;
    }
    if (target)
        seek(*target);
    m_sentenceEndHandled = false;
    if (m_player)
        m_player->setPaused(false);
    m_playState = Play::Play;
    evaluateInParagraph(QStringLiteral("paragraph.setPlayState('pause');"));
}

void PlaybackSession::pause()
{
    if (!m_player)
        return;
    ++m_boundaryWatch;
    m_player->setPaused(true);
    m_playState = Play::Pause;
    evaluateInParagraph(QStringLiteral("paragraph.setPlayState('play');"));
}

void PlaybackSession::togglePlayback()
{
    if (!m_player)
        return;
    evaluate(m_playState == Play::Play ? QStringLiteral("media.pause();") : QStringLiteral("media.play(0);"));
}

void PlaybackSession::cancelPlay()
{
    if (!m_player)
        return;
    ++m_boundaryWatch;
    m_player->setPaused(true);
    m_player->setVideoVisible(false);
}

void PlaybackSession::resetMedia()
{
    if (m_player)
        m_player->setVideoVisible(false);
}

void PlaybackSession::durationChanged(MediaTime length)
{
    m_length = length;
}

void PlaybackSession::positionChanged(MediaTime position)
{
    // A report supersedes any boundary expected from an earlier one.
    ++m_boundaryWatch;
    handlePosition(position);
    watchNextBoundary(position);
}

void PlaybackSession::handlePosition(MediaTime position, PageReport report)
{
    if (!m_length || *m_length <= MediaTime::zero() || m_waitingToReplay || position < MediaTime::zero())
        return;
    // The page draws its bar and its clock from the whole percent alone, so a report that repeats
    // it changes nothing on screen. Each redraw costs the page a layout and a paint: at most one a
    // second however short the medium, except at a sentence boundary, where playback may stop and
    // the page should show where. A report at least every few seconds all the same keeps the
    // page's practice time running through long media.
    const qint64 percent = std::clamp<qint64>(position.count() * 100 / m_length->count(), 0, 100);
    const qint64 second = MediaTimes::wholeSeconds(position);
    const bool moved =
        percent != m_playingPercent || std::abs(second - m_playingSecond) >= kPageHeartbeatSeconds;
    const bool due = second != m_playingSecond || report == PageReport::Exact;
    if (moved && due) {
        m_playingPercent = percent;
        m_playingSecond = second;
        evaluate(Snippet::build(QStringLiteral("media.setPlaying('%1');"), QString::number(percent)));
    }
    if (followsText())
        highlightSearch(position);
    else
        endOfSentenceCheck(position);
}

bool PlaybackSession::followsText() const
{
    return m_loadPosition == LoadPosition::FollowText ||
           (m_repeat != Repeat::Sentence && m_mode == Mode::Read);
}

void PlaybackSession::highlightSearch(MediaTime position)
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
    const qint64 positionMs = position.count();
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

void PlaybackSession::endOfSentenceCheck(MediaTime position)
{
    if (m_loadPosition != LoadPosition::SentenceEnds || m_sentenceEndHandled)
        return;
    const int next = m_currentIndex + 1;
    if (next < 0 || next >= m_startTimes.size() || position < startTime(next) + m_paddingAfter)
        return;

    if (m_mode == Mode::Dictation) {
        m_sentenceEndHandled = true;
        ++m_repeatCount;
        if (QString::number(m_repeatCount) == m_repeatTarget) {
            m_repeatCount = 0;
            stopBeforeThePage();
            evaluate(QStringLiteral("media.pause();"));
            reportPlayTimes();
            seek(replayStart(m_currentIndex));
        } else {
            pause();
            replaySentenceAfterPause();
        }
    } else if (m_mode == Mode::Fillword) {
        m_sentenceEndHandled = true;
        stopBeforeThePage();
        evaluate(QStringLiteral("media.pause();"));
        evaluate(QStringLiteral("media.setFillwordState(true);"));
    } else if (m_repeat == Repeat::Sentence) {
        seek(replayStart(m_currentIndex));
    }
}

// The next start time the position handler acts on, met by a timer when it lies just ahead.
void PlaybackSession::watchNextBoundary(MediaTime position)
{
    if (!m_host || m_playState != Play::Play || m_waitingToReplay || m_startTimes.isEmpty() || m_speed <= 0)
        return;
    std::optional<MediaTime> boundary;
    if (followsText()) {
        if (m_startTimesAscending) {
            const auto next = std::upper_bound(m_startTimes.cbegin(), m_startTimes.cend(), position.count(),
                                               [](qint64 position, int start) { return position < start; });
            if (next != m_startTimes.cend())
                boundary = MediaTime(*next);
        }
    } else if (m_loadPosition == LoadPosition::SentenceEnds && !m_sentenceEndHandled) {
        const int next = m_currentIndex + 1;
        if (next >= 0 && next < m_startTimes.size())
            boundary = startTime(next) + m_paddingAfter;
    }
    // Faster playback covers more of the medium between two reports.
    const MediaTime lookahead{qint64(double(kBoundaryLookahead.count()) * std::max(1.0, m_speed))};
    if (!boundary || *boundary <= position || *boundary - position > lookahead)
        return;
    const MediaTime at = *boundary;
    const int watch = m_boundaryWatch;
    m_host->runLater(playbackDelay(at - position - kReportAge), [this, watch, at] {
        if (watch != m_boundaryWatch || m_playState != Play::Play)
            return;
        const std::optional<MediaTime> now = m_player ? m_player->exactTime() : std::nullopt;
        if (!now || *now >= at) {
            handlePosition(std::max(at, now.value_or(at)), PageReport::Exact);
            return;
        }
        m_host->runLater(playbackDelay(at - *now), [this, watch, at] {
            if (watch == m_boundaryWatch && m_playState == Play::Play)
                handlePosition(at, PageReport::Exact);
        });
    });
}

int PlaybackSession::playbackDelay(MediaTime media) const
{
    return std::max(0, int(std::ceil(double(media.count()) / m_speed)));
}

// The player stops first; the page's own pause, with its bookkeeping, follows.
void PlaybackSession::stopBeforeThePage()
{
    if (m_player)
        m_player->setPaused(true);
}

void PlaybackSession::replaySentenceAfterPause()
{
    // The learner gets a moment of silence before the sentence plays again. The event loop keeps
    // running meanwhile, but position reports are held back until the replay starts.
    m_waitingToReplay = true;
    const int watch = ++m_replayWatch;
    const auto replay = [this, watch] {
        if (watch != m_replayWatch)
            return;
        m_waitingToReplay = false;
        evaluate(QStringLiteral("media.play(0);"));
        reportPlayTimes();
        seek(replayStart(m_currentIndex));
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
        showSpeed();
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
    m_playState = Play::Stop;
    ++m_boundaryWatch;
    evaluateInParagraph(QStringLiteral("paragraph.setPlayState('play');"));
    if (m_mode == Mode::Dictation) {
        if (m_repeat == Repeat::SentenceAtEnd)
            return;
        ++m_repeatCount;
        if (QString::number(m_repeatCount) == m_repeatTarget) {
            const int generation = m_generation;
            if (m_repeat == Repeat::Sequence)
                evaluate(QStringLiteral("media.next();"));
            // The page opened the next article at once: nothing of this one is replayed into it.
            if (generation != m_generation)
                return;
            if (m_repeat == Repeat::Article) {
                m_currentIndex = 0;
                m_repeatCount = 0;
                evaluate(QStringLiteral("article.initDictation(0);"));
            }
        }
        m_endedFlag = true;
        resume(replayStart(m_currentIndex));
        reportPlayTimes();
    } else if (m_mode == Mode::Fillword) {
        // The last sentence has no next start to stop at: its gap opens at the end.
        evaluate(QStringLiteral("media.pause();"));
        evaluate(QStringLiteral("media.setFillwordState(true);"));
    } else {
        m_endedFlag = true;
        evaluate(QStringLiteral("media.playEnd();"));
    }
}

void PlaybackSession::setMode(Mode mode)
{
    // The page still shows the sentence playing while a dictation replay waits out its silence.
    const bool replayWasWaiting = mode != m_mode && m_waitingToReplay;
    if (mode != m_mode)
        cancelReplay();
    m_mode = mode;
    if (mode != Mode::Read) {
        if (replayWasWaiting)
            resume(replayStart(m_currentIndex));
        return;
    }
    if (m_playState == Play::Pause) {
        resume(startTime(m_currentIndex));
        evaluate(QStringLiteral("if(media){media.updatePlayState();}"));
    }
    evaluate(
        Snippet::build(QStringLiteral("if(media){media.highlight('%1');}"), QString::number(m_currentIndex)));
}

void PlaybackSession::setPlayIndex(int index)
{
    m_currentIndex = index;
    m_loadPosition = LoadPosition::SentenceEnds;
    m_sentenceEndHandled = false;
}

void PlaybackSession::setDictationIndex(int index)
{
    setFillwordIndex(index);
    m_repeatCount = 0;
}

void PlaybackSession::setFillwordIndex(int index)
{
    cancelReplay();
    seek(replayStart(index == -1 ? m_currentIndex : index));
    m_currentIndex = index;
}

void PlaybackSession::fillwordSuccessAction()
{
    ++m_currentIndex;
    m_sentenceEndHandled = false;
    if (m_currentIndex == m_startTimes.size()) {
        if (m_repeat != Repeat::Article) {
            const int generation = m_generation;
            evaluate(QStringLiteral("media.next();"));
            if (generation != m_generation)
                return;
        } else {
            m_currentIndex = 0;
            seek(MediaTime::zero());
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
    MediaTime target = MediaTime::zero();
    if (position == 0) {
        m_currentIndex = 0;
    } else if (position == 99) {
        m_currentIndex = count - 1;
        target = startTime(count - 1);
    } else {
        const MediaTime length = m_length.value_or(MediaTime::zero());
        target = MediaTime(length.count() * position / 100);
        if (count > 0) {
            if (target < startTime(0)) {
                m_currentIndex = -1;
                m_repeatCount = 0;
            } else {
                for (int i = 1; i < count; ++i) {
                    if (startTime(i) > target) {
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
    resume(m_mode == Mode::Read ? target : startTime(m_currentIndex));
    m_loadPosition = LoadPosition::SentenceEnds;
}

void PlaybackSession::setVolume(int volume)
{
    m_volume = std::clamp(volume, 0, 100);
    if (m_player)
        m_player->setVolume(m_volume);
    evaluateIn(PageFrames::dataFrame(),
               Snippet::build(QStringLiteral("setData('volume', '%1');"), QString::number(m_volume)));
}

void PlaybackSession::stepVolume(bool up)
{
    setVolume(PlayerKeys::nextVolume(m_volume, up));
    evaluate(Snippet::build(QStringLiteral("if(window.media&&media.showVolume){media.showVolume('%1');}"),
                            QString::number(m_volume)));
}

void PlaybackSession::stepSpeed(bool up)
{
    setSpeed(PlayerKeys::nextSpeed(m_speed, up));
}

void PlaybackSession::setSpeed(double speed)
{
    // Within the player's range; a standstill is no speed a learner can hear.
    m_speed = std::clamp(std::round(speed * 100) / 100, 0.25, 4.0);
    if (m_player)
        m_player->setSpeed(m_speed);
    showSpeed();
}

void PlaybackSession::showSpeed()
{
    evaluate(Snippet::build(QStringLiteral("if(window.media&&media.showSpeed){media.showSpeed('%1');}"),
                            QString::number(m_speed, 'f', 2)));
}
