#pragma once

#include "bridge/PageState.h"
#include "media/MediaTime.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class PageFrame;
class SessionHost;
class SessionPlayer;

// One article's playback for the page: forwards play, pause, seek, volume and speed to the player
// and keeps the page's text in step with the position: the highlight in reading mode, and the
// sentence ends of the dictation, fill-in-the-word and sentence-loop modes. Times travel as
// MediaTime and page states as parsed values; texts exist only in the snippets to the pages.
class PlaybackSession
{
public:
    enum class Status
    {
        Loading,
        Loaded,
        Buffering,
        Buffered,
        End
    };
    using Mode = PageState::Mode;
    using Repeat = PageState::Repeat;
    using Play = PageState::Play;
    using LoadPosition = PageState::LoadPosition;

    // host may be null: a page without a window around it opens nothing.
    explicit PlaybackSession(SessionHost* host = nullptr);

    // The page that plays (the main page); snippets without another target go there.
    void setFrame(PageFrame* frame) { m_frame = frame; }
    void setHost(SessionHost* host) { m_host = host; }

    void initPlay(const QString& src, const QString& type, const QList<int>& startTime,
                  const QString& mediaType);
    // Streams an article's audio from the service through a signed address, without sentences.
    void setFmId(const QString& fmArticleId);
    // The page's own play(position): milliseconds after the page set its click state to "true",
    // seconds otherwise; 0 in seconds resumes where playback stands.
    void playFromPage(qint64 position);
    // Resumes, first going to target when one is given.
    void resume(std::optional<MediaTime> target = std::nullopt);
    void pause();
    // Space, the video's menu: the page plays or pauses, so its button and the desktop window
    // follow along with the player.
    void togglePlayback();
    void cancelPlay();
    void resetMedia();
    void positionChanged(MediaTime position);
    void durationChanged(MediaTime length);
    void mediaStatusChanged(Status status);
    void setMode(Mode mode);
    void setRepeat(Repeat repeat) { m_repeat = repeat; }
    void setClickInMilliseconds(bool milliseconds) { m_clickInMilliseconds = milliseconds; }
    void setLoadPosition(LoadPosition state) { m_loadPosition = state; }
    void setPlayIndex(int index);
    void setDictationIndex(int index);
    void setFillwordIndex(int index);
    void fillwordSuccessAction();
    void loadPosition(int position);
    void setVolume(int volume);
    // The volume restored from the data page; the player gets it with the page's next setVolume.
    void rememberVolume(int volume) { m_volume = volume; }
    // The player keys: a step of volume or speed, shown in the page's player bar.
    void stepVolume(bool up);
    void stepSpeed(bool up);
    void setSpeed(double speed);
    void setRepeatTarget(const QString& playRepeatTimes) { m_repeatTarget = playRepeatTimes; }
    // Widens every sentence for replays and loops, so that its first and last sounds are never
    // clipped: a replay starts `before` early and a sentence ends `after` late. Each is kept
    // within 0–500 ms.
    void setSentencePadding(MediaTime before, MediaTime after);

    // A medium is a video when its lower-cased source has "mp4" after its first character, or
    // when the page says media type "4".
    static bool isVideoSource(const QString& src, const QString& mediaType);
    // What the player opens for a local source: a file URL as its local path ("file:///C:/a.mp3"
    // and "file:///" + an absolute path included), anything else unchanged.
    static QString localSourcePath(const QString& src);

    SessionPlayer* player() const { return m_player; }
    bool isVideo() const { return m_isVideo; }
    int currentIndex() const { return m_currentIndex; }
    int repeatCount() const { return m_repeatCount; }
    Play playState() const { return m_playState; }
    Repeat repeat() const { return m_repeat; }
    Mode mode() const { return m_mode; }
    bool endedFlag() const { return m_endedFlag; }
    bool isWaitingToReplay() const { return m_waitingToReplay; }
    int volume() const { return m_volume; }
    double speed() const { return m_speed; }
    MediaTime paddingBefore() const { return m_paddingBefore; }
    MediaTime paddingAfter() const { return m_paddingAfter; }

private:
    void evaluate(const QString& snippet);
    void evaluateInParagraph(const QString& snippet);
    MediaTime startTime(int index) const;
    // Where a replay of the sentence starts: its start less the padding, never before 0.
    MediaTime replayStart(int index) const;
    void seek(MediaTime target);
    // A position timed at a sentence boundary, rather than reported by the player, always reaches
    // the page when its bar would move.
    enum class PageReport
    {
        Throttled,
        Exact
    };
    void handlePosition(MediaTime position, PageReport report = PageReport::Throttled);
    bool followsText() const;
    void highlightSearch(MediaTime position);
    void endOfSentenceCheck(MediaTime position);
    void watchNextBoundary(MediaTime position);
    // Milliseconds of the clock that playback at the current speed takes for media time.
    int playbackDelay(MediaTime media) const;
    void stopBeforeThePage();
    void replaySentenceAfterPause();
    void cancelReplay();
    void reportPlayTimes();
    void endOfMedia();
    void showSpeed();

    PageFrame* m_frame = nullptr;
    SessionHost* m_host;
    SessionPlayer* m_player = nullptr;

    QList<int> m_startTimes;
    bool m_startTimesAscending = true;
    int m_currentIndex = 0;
    int m_repeatCount = 0;
    QString m_repeatTarget = QStringLiteral("3");
    std::optional<MediaTime> m_length;
    Play m_playState = Play::None;
    Repeat m_repeat = Repeat::None;
    Mode m_mode = Mode::None;
    bool m_clickInMilliseconds = false;
    LoadPosition m_loadPosition = LoadPosition::None;
    bool m_endedFlag = false;
    bool m_isVideo = false;
    int m_volume = 0;
    double m_speed = 1.0;
    MediaTime m_paddingBefore{0};
    MediaTime m_paddingAfter{0};
    // Between the dictation pause and the replay of the sentence no report is handled.
    bool m_waitingToReplay = false;
    // The end of the current sentence was acted on; reports still under way do not act again.
    bool m_sentenceEndHandled = false;
    // What the page's progress bar last showed; -1 before the medium's first report.
    qint64 m_playingPercent = -1;
    qint64 m_playingSecond = -1;
    // Tells a pending address resolution from a medium that was replaced meanwhile.
    int m_generation = 0;
    // Tells the pending dictation replay from one that a new medium, mode or sentence replaced.
    int m_replayWatch = 0;
    // Tells the pending watch of a sentence boundary from one that a report, seek or pause replaced.
    int m_boundaryWatch = 0;
};
