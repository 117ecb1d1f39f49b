#pragma once

#include <QList>
#include <QObject>
#include <QString>

class PageFrame;
class SessionHost;
class SessionPlayer;

// One article's playback for the page: forwards play, pause, seek and volume to the player and
// keeps the page's text in step with the position: the highlight in reading mode, and the
// sentence ends of the dictation, fill-in-the-word and sentence-loop modes.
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

    // host may be null: a page without a window around it opens nothing.
    explicit PlaybackSession(SessionHost* host = nullptr);

    // The page that plays (the main page); snippets without another target go there.
    void setFrame(PageFrame* frame) { m_frame = frame; }
    void setHost(SessionHost* host) { m_host = host; }

    void initPlay(const QString& src, const QString& type, const QList<int>& startTime,
                  const QString& mediaType);
    // Streams an article's audio from the service through a signed address, without sentences.
    void setFmId(const QString& fmArticleId);
    void play(qint64 position);
    void pause();
    void cancelPlay();
    void resetMedia();
    void positionChanged(qint64 position);
    void durationChanged(qint64 duration);
    void mediaStatusChanged(Status status);
    void setState(const QString& stateName, const QString& state);
    void setClickState(const QString& state) { m_clickState = state; }
    void setLoadPositionState(const QString& state) { m_loadPositionState = state; }
    void setPlayIndex(int index);
    void setDictationIndex(int index);
    void setFillwordIndex(int index);
    void fillwordSuccessAction();
    void loadPosition(int position);
    void setVolume(int volume);
    void setRepeatTarget(const QString& playRepeatTimes) { m_repeatTarget = playRepeatTimes; }
    void setRepeatState(const QString& state) { m_repeatState = state; }
    // Widens every sentence for replays and loops, so that its first and last sounds are never
    // clipped: a replay starts beforeMs early and a sentence ends afterMs late. Each is kept
    // within 0–500 ms.
    void setSentencePadding(int beforeMs, int afterMs);

    // A medium is a video when its lower-cased source has "mp4" after its first character, or
    // when the page says media type "4".
    static bool isVideoSource(const QString& src, const QString& mediaType);

    SessionPlayer* player() const { return m_player; }
    bool isVideo() const { return m_isVideo; }
    int currentIndex() const { return m_currentIndex; }
    int repeatCount() const { return m_repeatCount; }
    QString playState() const { return m_playState; }
    QString repeatState() const { return m_repeatState; }
    QString modeState() const { return m_modeState; }
    bool endedFlag() const { return m_endedFlag; }
    bool isWaitingToReplay() const { return m_waitingToReplay; }
    int paddingBeforeMs() const { return m_paddingBeforeMs; }
    int paddingAfterMs() const { return m_paddingAfterMs; }

private:
    void evaluate(const QString& snippet);
    double startSeconds(int index) const;
    // Where a replay of the sentence starts: its start less the padding, never before 0.
    double replaySeconds(int index) const;
    int startMilliseconds(int index) const;
    void seek(double seconds);
    void highlightSearch(qint64 positionMs);
    void endOfSentenceCheck(qint64 positionMs);
    void replaySentenceAfterPause();
    void reportPlayTimes();
    void endOfMedia();

    PageFrame* m_frame = nullptr;
    SessionHost* m_host;
    SessionPlayer* m_player = nullptr;

    QList<int> m_startTimes;
    bool m_startTimesAscending = true;
    int m_currentIndex = 0;
    int m_repeatCount = 0;
    QString m_repeatTarget = QStringLiteral("3");
    qint64 m_duration = 0;
    QString m_playState;
    QString m_repeatState;
    QString m_modeState;
    QString m_clickState;
    QString m_loadPositionState;
    bool m_endedFlag = false;
    bool m_isVideo = false;
    int m_paddingBeforeMs = 0;
    int m_paddingAfterMs = 0;
    // Between the dictation pause and the replay of the sentence no report is handled.
    bool m_waitingToReplay = false;
    qint64 m_playingPercent = -1;
    QString m_playingSnippet;
    // Tells a pending replay from a medium that was replaced meanwhile.
    int m_generation = 0;
};
