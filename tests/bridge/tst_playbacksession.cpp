/*
 * Tests PlaybackSession on its own. FakeHost takes the window's place: it hands out a single
 * FakePlayer and holds on to the source resolution and the delayed actions, so each test fires
 * them by hand. Three RecordingFrame objects collect the JavaScript snippets that the session
 * sends to the main, data and paragraph pages. init resets the fakes, registers the data and
 * paragraph frames with PageFrames and builds a new session on the main frame. start then opens a
 * local medium with sentences at 0, 4.2 and 9.1 s and clears its output. The assertions compare
 * exact snippet text and call order, so order is part of each result.
 */
#include "app/Configuration.h"
#include "bridge/PageFrames.h"
#include "bridge/PlaybackSession.h"
#include "bridge/SessionHost.h"
#include "bridge/SessionPlayer.h"
#include "net/Signing.h"
#include "support/ManualClock.h"
#include "support/RecordingFrame.h"

#include <QtTest>

namespace {
// Records what the session asks of the player, one line per call.
class FakePlayer : public SessionPlayer
{
public:
    // Each override appends one readable line, so a test can compare the whole sequence of player
    // calls with a QStringList.
    void open(const QString& source) override { calls << QStringLiteral("open ") + source; }
    void play() override { calls << QStringLiteral("play"); }
    void setPaused(bool paused) override
    {
        calls << (paused ? QStringLiteral("pause") : QStringLiteral("resume"));
    }
    void seek(MediaTime target) override
    {
        // Logs the target in seconds, so a seek to 4200 ms shows up as "seek 4.2".
        calls << QStringLiteral("seek %1").arg(MediaTimes::toSeconds(target));
    }
    void setVolume(int volume) override { calls << QStringLiteral("volume %1").arg(volume); }
    void setSpeed(double speed) override { calls << QStringLiteral("speed %1").arg(speed); }
    // Returns whatever the test put into now; left empty, it tells the session that the exact
    // position is unknown.
    std::optional<MediaTime> exactTime() override { return now; }
    std::optional<MediaTime> now;
    void setVideoVisible(bool visible) override
    {
        calls << (visible ? QStringLiteral("show") : QStringLiteral("hide"));
    }
    QStringList calls;
};

// Replaces the window side. Instead of acting at once, it records each request and keeps its
// callback for the test to call.
class FakeHost : public SessionHost
{
public:
    // Always hands out the same player and counts the requests, so a test can check that opening a
    // second medium reuses the first player.
    SessionPlayer* createPlayer() override
    {
        ++playersCreated;
        return &player;
    }
    // Stores the source and the callback without calling it; calling pendingOpen later stands for
    // the resolved address arriving.
    void resolveOnlineSource(const QString& source, std::function<void(const QString&)> open) override
    {
        resolving = source;
        pendingOpen = std::move(open);
    }
    void placeVideo() override { ++placements; }
    // Keeps only the latest delay and action; a test that needs an older action copies
    // pendingAction before a newer call replaces it.
    void runLater(int milliseconds, std::function<void()> action) override
    {
        delay = milliseconds;
        pendingAction = std::move(action);
        ++actionsScheduled;
    }

    FakePlayer player;
    int playersCreated = 0;
    int placements = 0;
    QString resolving;
    std::function<void(const QString&)> pendingOpen;
    int delay = 0;
    int actionsScheduled = 0;
    std::function<void()> pendingAction;
};

// Converts the tests' seconds into the session's MediaTime.
MediaTime seconds(double value)
{
    return MediaTimes::fromSeconds(value);
}

// Sentence start times in milliseconds: 0, 4.2 s and 9.1 s.
const QList<int> threeSentences{0, 4200, 9100};
} // namespace

class PlaybackSessionTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startOfMedium_data();
    void startOfMedium();
    void onlineSourceOpensWhenResolved();
    void slotsBeforeFirstMediumSkipThePlayer();
    void readingModeHighlights();
    void startTimesOutOfOrderAreWalked();
    void dictationRepeatsAfterPause();
    void dictationHoldsReportsWhileWaiting();
    void fillwordStopsAndAdvances();
    void modeChangeDuringReplaySilencePlaysOn_data();
    void modeChangeDuringReplaySilencePlaysOn();
    void sentenceLoop();
    void playUnits_data();
    void playUnits();
    void playAfterEndRewinds();
    void statusReports();
    void endOfMediaInDictation_data();
    void endOfMediaInDictation();
    void progressBarSeek_data();
    void progressBarSeek();
    void emptyListNeverEndsSentences();
    void readModeResumesPausedPlayback();
    void volumeIsStoredInDataPage();
    void sentenceEndsAreMetOnTime_data();
    void sentenceEndsAreMetOnTime();
    void unknownPageStatesAreRejected();
    void keysStepVolumeAndSpeed();
    void toggleGoesThroughThePage();
    void onlineAudioByArticleId();

private:
    void start(const QList<int>& startTimes = threeSentences, qint64 duration = 60);
    QStringList takeSnippets();

    RecordingFrame m_main;
    RecordingFrame m_data;
    RecordingFrame m_paragraph;
    FakeHost m_host;
    std::unique_ptr<PlaybackSession> m_session;
};

// QtTest calls this before every test, so each test gets a new session and empty records while the
// same member objects are reused.
void PlaybackSessionTest::init()
{
    m_main = RecordingFrame();
    m_data = RecordingFrame();
    m_paragraph = RecordingFrame();
    m_host.player.calls.clear();
    m_host.player.now.reset();
    m_host.playersCreated = 0;
    m_host.placements = 0;
    m_host.pendingOpen = nullptr;
    m_host.pendingAction = nullptr;
    // The session reaches the data and paragraph pages through PageFrames; cleanup removes them
    // again after each test.
    PageFrames::setDataFrame(&m_data);
    PageFrames::setParagraphFrame(&m_paragraph);
    // The session is built only after the frames are registered, and it is bound to the main frame
    // before any test call.
    m_session = std::make_unique<PlaybackSession>(&m_host);
    m_session->setFrame(&m_main);
}

void PlaybackSessionTest::cleanup()
{
    PageFrames::setDataFrame(nullptr);
    PageFrames::setParagraphFrame(nullptr);
}

// The duration is given in seconds. Progress is reported as a whole percent of it: with 60 s, a
// report at 5 s gives setPlaying('8'), since 8.33 is cut to 8.
void PlaybackSessionTest::start(const QList<int>& startTimes, qint64 duration)
{
    m_session->initPlay(QStringLiteral("file:///data/42.rar"), QStringLiteral("local"), startTimes,
                        QString());
    m_session->durationChanged(seconds(duration));
    // Clears what opening the medium produced, so each test sees only the effects of its own
    // calls.
    m_host.player.calls.clear();
    m_main.snippets.clear();
    m_paragraph.snippets.clear();
}

QStringList PlaybackSessionTest::takeSnippets()
{
    // Returns the main frame's snippets and empties the list, so the next check starts fresh.
    const QStringList snippets = m_main.snippets;
    m_main.snippets.clear();
    return snippets;
}

void PlaybackSessionTest::startOfMedium_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("mediaType");
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("opened");
    QTest::newRow("audio") << "file:///data/42.rar"
                           << "" << false << "/data/42.rar";
    QTest::newRow("upper-case MP4") << "file:///data/CLIP.MP4"
                                    << "" << true << "/data/CLIP.MP4";
    QTest::newRow("mp4 at the very start") << "mp4/clip"
                                           << "" << false << "mp4/clip";
    QTest::newRow("media type 4") << "mp4/clip"
                                  << "4" << true << "mp4/clip";
    // The pages send "file:///" followed by the absolute path.
    QTest::newRow("absolute path after the scheme") << "file:////tmp/a b.wav"
                                                    << "" << false << "/tmp/a b.wav";
    QTest::newRow("encoded file URL") << "file:///tmp/a%20b.wav"
                                      << "" << false << "/tmp/a b.wav";
    QTest::newRow("drive letter") << "file:///C:/Lumo/42.rar"
                                  << "" << false << "C:/Lumo/42.rar";
    QTest::newRow("player source") << "av://lavfi:sine=duration=3"
                                   << "" << false << "av://lavfi:sine=duration=3";
}

void PlaybackSessionTest::startOfMedium()
{
    QFETCH(QString, src);
    QFETCH(QString, mediaType);
    QFETCH(bool, video);
    QFETCH(QString, opened);
    // Opens the same medium twice to show that the second initPlay reuses the player and repeats
    // the placement or the hideVideoFrame call.
    m_session->initPlay(src, QStringLiteral("local"), threeSentences, mediaType);
    m_session->initPlay(src, QStringLiteral("local"), threeSentences, mediaType);
    QCOMPARE(m_host.playersCreated, 1);
    QCOMPARE(m_session->isVideo(), video);
    QCOMPARE(m_host.placements, video ? 2 : 0);
    QCOMPARE(m_main.snippets.count(QStringLiteral("media.hideVideoFrame();")), video ? 0 : 2);
    // Across both opens, the first player call is show or hide and the last is the open.
    QCOMPARE(m_host.player.calls.last(), QStringLiteral("open ") + opened);
    QCOMPARE(m_host.player.calls.first(), video ? QStringLiteral("show") : QStringLiteral("hide"));
    QCOMPARE(m_session->playState(), PageState::Play::Stop);
}

void PlaybackSessionTest::onlineSourceOpensWhenResolved()
{
    // An online source goes to the host for resolution, and nothing opens until the answer comes
    // back.
    m_session->initPlay(QStringLiteral("http://host/a.mp3"), QStringLiteral("online"), {}, QString());
    QCOMPARE(m_host.resolving, QStringLiteral("http://host/a.mp3"));
    QVERIFY(!m_host.player.calls.join(',').contains(QStringLiteral("open")));
    m_host.pendingOpen(QStringLiteral("http://cdn/a.mp3"));
    QCOMPARE(m_host.player.calls.last(), QStringLiteral("open http://cdn/a.mp3"));

    // An answer that arrives after the next medium started is not opened.
    m_session->initPlay(QStringLiteral("http://host/b.mp3"), QStringLiteral("online"), {}, QString());
    // Keeps the callback for b.mp3 so that it can be answered after a local medium has replaced
    // it.
    auto stale = m_host.pendingOpen;
    m_session->initPlay(QStringLiteral("file:///c.rar"), QStringLiteral("local"), {}, QString());
    stale(QStringLiteral("http://cdn/b.mp3"));
    // The late answer is dropped, so the last call is still the open for the local file.
    QCOMPARE(m_host.player.calls.last(), QStringLiteral("open /c.rar"));
    // Types other than online and local open nothing.
    m_host.player.calls.clear();
    m_session->initPlay(QStringLiteral("x.mp3"), QStringLiteral("radio"), {}, QString());
    // An unknown source type produces only the hide call, with no open.
    QCOMPARE(m_host.player.calls, QStringList{"hide"});
}

void PlaybackSessionTest::slotsBeforeFirstMediumSkipThePlayer()
{
    // A session with no host: slots called before any medium touch no player, and even initPlay
    // creates none, yet setVolume still stores the value in the data page.
    PlaybackSession session(nullptr);
    session.setFrame(&m_main);
    session.pause();
    session.cancelPlay();
    session.resetMedia();
    session.setVolume(40);
    session.playFromPage(3);
    session.initPlay(QStringLiteral("file:///a.rar"), QStringLiteral("local"), threeSentences, QString());
    QVERIFY(!session.player());
    QCOMPARE(m_data.snippets, QStringList{"setData('volume', '40');"});
    QCOMPARE(session.playState(), PageState::Play::Stop);
}

void PlaybackSessionTest::readingModeHighlights()
{
    // With sentences at 0, 4.2 and 9.1 s, highlights fire at 5 s and 10 s as the starts are
    // passed; the list pins exactly which of the seconds from 0 to 11 emit one.
    start();
    m_session->setMode(*PageState::parseMode(QStringLiteral("read")));
    takeSnippets();
    QStringList highlights;
    for (int second = 0; second <= 11; ++second) {
        m_session->positionChanged(seconds(second));
        for (const QString& snippet : takeSnippets()) {
            if (snippet.startsWith(QLatin1String("media.highlight")))
                highlights << QStringLiteral("%1:%2").arg(second).arg(snippet);
        }
    }
    QCOMPARE(highlights, (QStringList{"5:media.highlight('1');", "10:media.highlight('2');",
                                      "11:media.highlight('2');"}));
    m_session->positionChanged(seconds(30));
    // A jump forward to 30 s reports 50% and highlights sentence 2.
    QCOMPARE(takeSnippets(), (QStringList{"media.setPlaying('50');", "media.highlight('2');"}));
    m_session->positionChanged(seconds(6));
    // A jump back to 6 s highlights sentence 1 again, so the index also moves backwards.
    QCOMPARE(takeSnippets(), (QStringList{"media.setPlaying('10');", "media.highlight('1');"}));
}

void PlaybackSessionTest::startTimesOutOfOrderAreWalked()
{
    // At 5 s the next listed start, 9100, is not yet reached, so nothing is highlighted. At 10 s
    // the page is told index 2, the last entry, although its start is below the one before it.
    start({0, 9100, 4200});
    m_session->setMode(*PageState::parseMode(QStringLiteral("read")));
    takeSnippets();
    m_session->positionChanged(seconds(5));
    QCOMPARE(takeSnippets(), QStringList{"media.setPlaying('8');"});
    m_session->positionChanged(seconds(10));
    QCOMPARE(takeSnippets(), (QStringList{"media.setPlaying('16');", "media.highlight('2');"}));
}

void PlaybackSessionTest::dictationRepeatsAfterPause()
{
    start();
    m_session->setMode(*PageState::parseMode(QStringLiteral("dictation")));
    // The page's target of three plays per sentence; without it, the tests below show the same
    // three-play limit.
    m_session->setRepeatTarget(QStringLiteral("3"));
    takeSnippets();

    m_session->positionChanged(seconds(4));
    QCOMPARE(takeSnippets(), QStringList{"media.setPlaying('6');"});
    // 5 s is past the 4.2 s start of the next sentence, so sentence 0 has ended: the player pauses
    // and a replay is scheduled 1500 ms later.
    m_session->positionChanged(seconds(5));
    QCOMPARE(takeSnippets(), QStringList{"media.setPlaying('8');"});
    QCOMPARE(m_host.player.calls, QStringList{"pause"});
    QCOMPARE(m_paragraph.snippets, QStringList{"paragraph.setPlayState('play');"});
    QCOMPARE(m_host.delay, 1500);
    // Firing the replay seeks to the sentence start and reports the first repeat as '0', '1'.
    m_host.pendingAction();
    QCOMPARE(takeSnippets(), (QStringList{"media.play(0);", "article.setPlayTimes('0', '1');"}));
    QCOMPARE(m_host.player.calls.last(), QStringLiteral("seek 0"));

    m_session->positionChanged(seconds(5));
    m_host.pendingAction();
    QCOMPARE(takeSnippets(),
             (QStringList{"media.setPlaying('8');", "media.play(0);", "article.setPlayTimes('0', '2');"}));
    m_host.player.calls.clear();
    // The third end reaches the target. The player pauses at the sentence start, the count returns
    // to 0 and the index stays at 0 instead of moving on.
    m_session->positionChanged(seconds(5));
    QCOMPARE(takeSnippets(),
             (QStringList{"media.setPlaying('8');", "media.pause();", "article.setPlayTimes('0', '0');"}));
    QCOMPARE(m_host.player.calls, (QStringList{"pause", "seek 0"}));
    QCOMPARE(m_session->currentIndex(), 0);
}

void PlaybackSessionTest::dictationHoldsReportsWhileWaiting()
{
    start();
    m_session->setMode(*PageState::parseMode(QStringLiteral("dictation")));
    m_session->positionChanged(seconds(5));
    takeSnippets();
    QVERIFY(m_session->isWaitingToReplay());
    // While a replay is waiting, position reports produce no snippets at all, not even progress.
    m_session->positionChanged(seconds(6));
    QVERIFY(takeSnippets().isEmpty());
    QCOMPARE(m_session->repeatCount(), 1);

    // A new medium meanwhile drops the pending replay.
    auto pending = m_host.pendingAction;
    start();
    pending();
    QVERIFY(takeSnippets().isEmpty());
}

void PlaybackSessionTest::modeChangeDuringReplaySilencePlaysOn_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("fill-in-the-word") << QStringLiteral("fillword");
    QTest::newRow("reading") << QStringLiteral("read");
}

// A learner who leaves dictation in the silence between two plays of a sentence hears it again
// in the new mode instead of a player that stays paused under a page showing it playing.
void PlaybackSessionTest::modeChangeDuringReplaySilencePlaysOn()
{
    QFETCH(QString, mode);
    start();
    m_session->setMode(*PageState::parseMode(QStringLiteral("dictation")));
    m_session->positionChanged(seconds(5));
    QVERIFY(m_session->isWaitingToReplay());
    auto pending = m_host.pendingAction;
    m_host.player.calls.clear();

    // Leaving dictation during the pause seeks back to the sentence start and resumes at once, and
    // the replay scheduled earlier is cancelled.
    m_session->setMode(*PageState::parseMode(mode));
    QVERIFY(!m_session->isWaitingToReplay());
    QCOMPARE(m_host.player.calls.last(), QStringLiteral("resume"));
    QVERIFY(m_host.player.calls.contains(QStringLiteral("seek 0")));
    m_host.player.calls.clear();
    // The old replay fires after the mode has changed and must not touch the player.
    pending();
    QVERIFY(m_host.player.calls.isEmpty());
}

void PlaybackSessionTest::fillwordStopsAndAdvances()
{
    start();
    m_session->setMode(*PageState::parseMode(QStringLiteral("fillword")));
    takeSnippets();
    // Passing the end of sentence 0 pauses the page and opens its fill-in state.
    m_session->positionChanged(seconds(5));
    QCOMPARE(takeSnippets(),
             (QStringList{"media.setPlaying('8');", "media.pause();", "media.setFillwordState(true);"}));
    // The player stops at once, without waiting for the page to ask; nothing seeks.
    QCOMPARE(m_host.player.calls, QStringList{"pause"});
    QCOMPARE(m_session->currentIndex(), 0);

    m_host.player.calls.clear();
    // A solved sentence moves the index to 1 and starts the player, and the page is told the new
    // index.
    m_session->fillwordSuccessAction();
    QCOMPARE(m_session->currentIndex(), 1);
    QCOMPARE(m_host.player.calls, QStringList{"play"});
    QCOMPARE(takeSnippets(), (QStringList{"article.initIndex('1', 'fillword');", "media.play();"}));

    // Solving the last sentence moves to the next article, or around when repeating.
    m_session->setFillwordIndex(2);
    // Solving sentence 2, the last, asks the page for the next article and reports index 3, one
    // past the list.
    m_session->fillwordSuccessAction();
    QCOMPARE(takeSnippets(),
             (QStringList{"media.next();", "article.initIndex('3', 'fillword');", "media.play();"}));
    m_session->setRepeat(*PageState::parseRepeat(QStringLiteral("repeated")));
    m_session->setFillwordIndex(2);
    m_host.player.calls.clear();
    // With repeat set to "repeated", the last sentence wraps around to 0 and the medium plays from
    // its start.
    m_session->fillwordSuccessAction();
    QCOMPARE(m_session->currentIndex(), 0);
    QCOMPARE(m_host.player.calls, (QStringList{"seek 0", "play"}));
}

void PlaybackSessionTest::sentenceLoop()
{
    start();
    m_session->setMode(*PageState::parseMode(QStringLiteral("read")));
    m_session->setRepeat(*PageState::parseRepeat(QStringLiteral("repeatSen")));
    // Sentence 1 runs from 4.2 s to the next start at 9.1 s.
    m_session->setPlayIndex(1);
    m_session->positionChanged(seconds(8));
    QVERIFY(m_host.player.calls.isEmpty());
    // A report at 10 s is past the sentence end, so the player seeks back to 4.2 s.
    m_session->positionChanged(seconds(10));
    QCOMPARE(m_host.player.calls, QStringList{"seek 4.2"});
    // While the page follows the text, nothing loops.
    m_session->setLoadPosition(PageState::LoadPosition::FollowText);
    m_host.player.calls.clear();
    m_session->positionChanged(seconds(10));
    QVERIFY(m_host.player.calls.isEmpty());
}

void PlaybackSessionTest::playUnits_data()
{
    // Only "true" means milliseconds: 12345 then seeks to 12.345 s, while the other values seek to
    // 12345 s. A zero is still a seek in milliseconds, but in seconds, or with a negative
    // position, only resume is called.
    QTest::addColumn<QString>("clickState");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("milliseconds") << "true" << qint64(12345) << QStringList{"seek 12.345", "resume"};
    QTest::newRow("seconds") << "false" << qint64(12345) << QStringList{"seek 12345", "resume"};
    QTest::newRow("zero milliseconds seeks") << "true" << qint64(0) << QStringList{"seek 0", "resume"};
    QTest::newRow("zero seconds resumes") << "" << qint64(0) << QStringList{"resume"};
    QTest::newRow("negative resumes") << "" << qint64(-5) << QStringList{"resume"};
}

void PlaybackSessionTest::playUnits()
{
    QFETCH(QString, clickState);
    QFETCH(qint64, position);
    QFETCH(QStringList, calls);
    start();
    m_session->setClickInMilliseconds(PageState::parseClickInMilliseconds(clickState));
    m_session->playFromPage(position);
    QCOMPARE(m_host.player.calls, calls);
    QCOMPARE(m_session->playState(), PageState::Play::Play);
    // While the player plays, the paragraph page is told 'pause'; elsewhere, a paused player
    // leaves it at 'play'.
    QCOMPARE(m_paragraph.snippets, QStringList{"paragraph.setPlayState('pause');"});
}

void PlaybackSessionTest::playAfterEndRewinds()
{
    start();
    m_session->setMode(*PageState::parseMode(QStringLiteral("read")));
    // The end of the medium tells the page playEnd and sets the ended flag.
    m_session->mediaStatusChanged(PlaybackSession::Status::End);
    QVERIFY(takeSnippets().contains(QStringLiteral("media.playEnd();")));
    QVERIFY(m_session->endedFlag());
    // Playing after the end first rewinds to 0 and starts the player, and the flag is cleared.
    m_session->playFromPage(0);
    QCOMPARE(m_host.player.calls, (QStringList{"seek 0", "play", "resume"}));
    QVERIFY(!m_session->endedFlag());
}

void PlaybackSessionTest::statusReports()
{
    start();
    m_session->mediaStatusChanged(PlaybackSession::Status::Loading);
    m_session->mediaStatusChanged(PlaybackSession::Status::Loaded);
    m_session->mediaStatusChanged(PlaybackSession::Status::Buffering);
    m_session->mediaStatusChanged(PlaybackSession::Status::Buffered);
    // Loaded starts playback from sentence 0 and shows the speed with two decimals; the buffering
    // events map one to one onto page calls.
    QCOMPARE(takeSnippets(), (QStringList{"media.loadingStart();", "media.loadingEnd();", "media.play(0);",
                                          "media.highlight(0);",
                                          "if(window.media&&media.showSpeed){media.showSpeed('1.00');}",
                                          "media.bufferingStart();", "media.bufferingEnd();"}));
    m_session->setMode(*PageState::parseMode(QStringLiteral("fillword")));
    m_session->mediaStatusChanged(PlaybackSession::Status::End);
    // The last sentence's gap opens at the end of the media.
    QCOMPARE(takeSnippets(), (QStringList{"media.pause();", "media.setFillwordState(true);"}));
    QCOMPARE(m_session->playState(), PageState::Play::Stop);
}

void PlaybackSessionTest::endOfMediaInDictation_data()
{
    QTest::addColumn<QString>("repeatState");
    QTest::addColumn<int>("earlierRepeats");
    QTest::addColumn<QStringList>("snippets");
    QTest::addColumn<int>("index");
    // The repeat state is spelled as the pages send it. earlierRepeats counts the End events
    // before the checked one, so with no target set the third End is the last count, which either
    // moves on to the next article or, with "repeated", starts over at sentence 0.
    QTest::newRow("sentence repeat stops") << "repeateSen" << 2 << QStringList{} << 2;
    QTest::newRow("counting") << "repeat" << 0 << QStringList{"article.setPlayTimes('2', '1');"} << 2;
    QTest::newRow("last count goes to next article")
        << "repeat" << 2 << QStringList{"media.next();", "article.setPlayTimes('2', '3');"} << 2;
    QTest::newRow("last count starts over")
        << "repeated" << 2 << QStringList{"article.initDictation(0);", "article.setPlayTimes('0', '0');"}
        << 0;
}

void PlaybackSessionTest::endOfMediaInDictation()
{
    QFETCH(QString, repeatState);
    QFETCH(int, earlierRepeats);
    QFETCH(QStringList, snippets);
    QFETCH(int, index);
    start();
    m_session->setMode(*PageState::parseMode(QStringLiteral("dictation")));
    m_session->setRepeat(*PageState::parseRepeat(repeatState));
    // Points dictation at sentence 2, the last one, which starts at 9.1 s.
    m_session->setDictationIndex(2);
    for (int i = 0; i < earlierRepeats; ++i)
        m_session->mediaStatusChanged(PlaybackSession::Status::End);
    takeSnippets();
    m_host.player.calls.clear();
    m_session->mediaStatusChanged(PlaybackSession::Status::End);
    QCOMPARE(takeSnippets(), snippets);
    QCOMPARE(m_session->currentIndex(), index);
    // The sentence-at-end repeat produces no snippets, so its player calls are not checked.
    if (repeatState != QLatin1String("repeateSen")) {
        // The last sentence plays again from its start, to the millisecond.
        const QStringList replay{"seek 0", "play", index ? "seek 9.1" : "seek 0", "resume"};
        QCOMPARE(m_host.player.calls, replay);
    }
}

// Sentences start at 95 s and 104 s in a medium of 200 s, and the index is set to 7 before each
// seek. A bar position is a percent of the duration: 50 is 100 s, 10 is 20 s, before the first
// start, giving index -1, and 80 is 160 s, after the last start, so index 7 is kept. Read mode
// seeks to the exact time, dictation to the start of the sentence.
void PlaybackSessionTest::progressBarSeek_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("clickState");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("seek");
    QTest::newRow("read mode plays the target") << "read"
                                                << "" << 50 << 0 << "seek 100";
    QTest::newRow("read mode after a sentence click") << "read"
                                                      << "true" << 50 << 0 << "seek 100";
    QTest::newRow("dictation after a key press") << "dictation"
                                                 << "false" << 50 << 0 << "seek 95";
    QTest::newRow("dictation plays the sentence") << "dictation"
                                                  << "true" << 50 << 0 << "seek 95";
    QTest::newRow("after the last start keeps the index") << "read"
                                                          << "" << 80 << 7 << "seek 160";
    QTest::newRow("before the first start") << "read"
                                            << "" << 10 << -1 << "seek 20";
    QTest::newRow("start of the bar") << "read"
                                      << "" << 0 << 0 << "seek 0";
    QTest::newRow("end of the bar") << "read"
                                    << "true" << 99 << 1 << "seek 104";
}

void PlaybackSessionTest::progressBarSeek()
{
    QFETCH(QString, mode);
    QFETCH(QString, clickState);
    QFETCH(int, position);
    QFETCH(int, index);
    QFETCH(QString, seek);
    start({95000, 104000}, 200);
    m_session->setMode(*PageState::parseMode(mode));
    m_session->setClickInMilliseconds(PageState::parseClickInMilliseconds(clickState));
    m_session->setPlayIndex(7);
    takeSnippets();
    m_session->loadPosition(position);
    // At 50% the index column is not used; 100 s falls within the sentence that starts at 95 s, so
    // 0 is expected.
    const QString expectedIndex = position == 50 ? QStringLiteral("0") : QString::number(index);
    // Highlight, dictation index and fill-in index are sent together as one snippet with the same
    // index.
    QCOMPARE(takeSnippets().first(), QStringLiteral("media.highlight('%1');article.initDictation('%1');"
                                                    "article.initIndex('%1', 'fillword');")
                                         .arg(expectedIndex));
    QCOMPARE(m_session->currentIndex(), expectedIndex.toInt());
    // A single seek followed by a resume, whatever the mode.
    QCOMPARE(m_host.player.calls, (QStringList{seek, "resume"}));
}

void PlaybackSessionTest::emptyListNeverEndsSentences()
{
    // With no start times, every report highlights index -1 and no sentence ever ends.
    start({}, 100);
    m_session->setMode(*PageState::parseMode(QStringLiteral("read")));
    takeSnippets();
    m_session->positionChanged(seconds(3));
    m_session->positionChanged(seconds(4));
    QCOMPARE(takeSnippets(), (QStringList{"media.setPlaying('3');", "media.highlight('-1');",
                                          "media.setPlaying('4');", "media.highlight('-1');"}));
    m_session->setMode(*PageState::parseMode(QStringLiteral("dictation")));
    // Even in dictation, 50 s only reports progress and the player is not touched.
    m_session->positionChanged(seconds(50));
    QCOMPARE(takeSnippets(), QStringList{"media.setPlaying('50');"});
    QVERIFY(m_host.player.calls.isEmpty());
}

void PlaybackSessionTest::readModeResumesPausedPlayback()
{
    start();
    // The page's last click said seconds; the sentence start is still taken in milliseconds.
    m_session->setClickInMilliseconds(false);
    m_session->setPlayIndex(1);
    m_session->pause();
    m_host.player.calls.clear();
    m_session->setMode(*PageState::parseMode(QStringLiteral("read")));
    // Switching to read while paused seeks to the start of sentence 1 at 4.2 s and resumes.
    QCOMPARE(m_host.player.calls, (QStringList{"seek 4.2", "resume"}));
    QCOMPARE(takeSnippets(),
             (QStringList{"if(media){media.updatePlayState();}", "if(media){media.highlight('1');}"}));
}

void PlaybackSessionTest::volumeIsStoredInDataPage()
{
    start();
    // The volume goes both to the player and to the data page, which keeps it.
    m_session->setVolume(65);
    QCOMPARE(m_host.player.calls, QStringList{"volume 65"});
    QCOMPARE(m_data.snippets, QStringList{"setData('volume', '65');"});
}

void PlaybackSessionTest::onlineAudioByArticleId()
{
    // The fixed clock value lets the expected 't' field in the token be written as a constant.
    ManualClock clock(1700000000);
    // An article id alone makes the session build the API address and send it to the host for
    // resolution.
    m_session->setFmId(QStringLiteral("42"));
    const QString url = m_host.resolving;
    const QString path = QStringLiteral("/api/v3/media/mp3/42?agent=") + QString::fromUtf8(userAgentString());
    QVERIFY2(url.startsWith(QStringLiteral("http://") + Configuration::apiHost() + path +
                            QStringLiteral("&token=QYN ")),
             qPrintable(url));
    // The text after "&token=QYN " is base64 JSON; it is decoded so that its fields can be
    // compared.
    const QByteArray json = QByteArray::fromBase64(url.section(QStringLiteral("&token=QYN "), 1).toLatin1());
    QCOMPARE(QString::fromUtf8(json),
             QStringLiteral("{\"t\":\"MTcxOTgyMDcxMQ==\",\"token\":\"\",\"urlsign\":\"%1\","
                            "\"userid\":\" \"}")
                 .arg(urlSignature(Signing::salt(), path.toUtf8())));
    // The resolved address is opened unchanged.
    m_host.pendingOpen(url);
    QCOMPARE(m_host.player.calls.last(), QStringLiteral("open ") + url);
}

void PlaybackSessionTest::sentenceEndsAreMetOnTime_data()
{
    // report is the position report in seconds; delay is the first timer in ms; playerNow is the
    // player's exact position in ms, or -1 if unknown; lastDelay is the second timer, or -1 if
    // none. The boundary is 4.2 s, and setPlaying('7') is 4.2 s out of 60 s.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("report");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("playerNow");
    QTest::addColumn<int>("lastDelay");
    QTest::addColumn<QStringList>("atBoundary");
    const QStringList fillwordStop{"media.setPlaying('7');", "media.pause();",
                                   "media.setFillwordState(true);"};
    // The reports lag: shortly before the boundary the player is asked, and the rest is timed.
    QTest::newRow("fill-word stop") << "fillword" << 1.0 << 4.0 << 100 << 4150 << 50 << fillwordStop;
    QTest::newRow("faster playback") << "fillword" << 2.0 << 4.0 << 50 << 4100 << 50 << fillwordStop;
    // At twice the speed, reports lie twice as far apart in the medium: the watch starts earlier.
    QTest::newRow("faster playback, further ahead")
        << "fillword" << 2.0 << 3.7 << 200 << 4150 << 25 << fillwordStop;
    // When the player is already past the boundary, or its position is unknown, the stop happens
    // on the first timer with no second one.
    QTest::newRow("player already past") << "fillword" << 1.0 << 4.0 << 100 << 4210 << -1 << fillwordStop;
    QTest::newRow("player position unknown") << "fillword" << 1.0 << 4.0 << 100 << -1 << -1 << fillwordStop;
    QTest::newRow("highlight") << "read" << 1.0 << 4.05 << 50 << 4190 << 10
                               << QStringList{"media.setPlaying('7');", "media.highlight('1');"};
    // A report 700 ms before the boundary at normal speed schedules nothing.
    QTest::newRow("too far ahead") << "fillword" << 1.0 << 3.5 << -1 << -1 << -1 << QStringList{};
}

void PlaybackSessionTest::sentenceEndsAreMetOnTime()
{
    QFETCH(QString, mode);
    QFETCH(double, speed);
    QFETCH(double, report);
    QFETCH(int, delay);
    QFETCH(int, playerNow);
    QFETCH(int, lastDelay);
    QFETCH(QStringList, atBoundary);
    start();
    m_session->setMode(*PageState::parseMode(mode));
    m_session->setSpeed(speed);
    m_session->resume();
    // Only timers from the report below are counted.
    m_host.actionsScheduled = 0;
    m_session->positionChanged(seconds(report));
    takeSnippets();
    if (delay < 0) {
        QCOMPARE(m_host.actionsScheduled, 0);
        return;
    }
    QCOMPARE(m_host.actionsScheduled, 1);
    QCOMPARE(m_host.delay, delay);
    // -1 leaves exactTime empty.
    if (playerNow >= 0)
        m_host.player.now = MediaTime(playerNow);
    m_host.pendingAction();
    if (lastDelay >= 0) {
        // The first timer only asks the player and sets up the second; the page hears nothing yet.
        QVERIFY(takeSnippets().isEmpty());
        QCOMPARE(m_host.actionsScheduled, 2);
        QCOMPARE(m_host.delay, lastDelay);
        m_host.pendingAction();
    }
    QCOMPARE(takeSnippets(), atBoundary);
    // A report already under way when the player stopped does not stop it a second time.
    m_session->positionChanged(seconds(4.25));
    const QStringList late = takeSnippets();
    QVERIFY2(!late.contains(QStringLiteral("media.setFillwordState(true);")), qPrintable(late.join(' ')));

    // A seek or a newer report makes an expected boundary void.
    m_session->setPlayIndex(0);
    m_session->positionChanged(seconds(4.0));
    auto stale = m_host.pendingAction;
    m_session->setFillwordIndex(0);
    takeSnippets();
    stale();
    QVERIFY(takeSnippets().isEmpty());
}

void PlaybackSessionTest::unknownPageStatesAreRejected()
{
    // Parsing is exact and case-sensitive: "repeatSen" and "repeateSen" are different states, and
    // "true" for the load position means FollowText.
    QCOMPARE(PageState::parseMode(QStringLiteral("dictation")), PageState::Mode::Dictation);
    QCOMPARE(PageState::parseRepeat(QStringLiteral("repeatSen")), PageState::Repeat::Sentence);
    QCOMPARE(PageState::parseRepeat(QStringLiteral("repeateSen")), PageState::Repeat::SentenceAtEnd);
    QCOMPARE(PageState::parseLoadPosition(QStringLiteral("true")), PageState::LoadPosition::FollowText);
    // An unknown value logs a warning and returns an empty optional instead of a default.
    QTest::ignoreMessage(QtWarningMsg, "Ignored unknown mode state \"Read\"");
    QVERIFY(!PageState::parseMode(QStringLiteral("Read")));
    QTest::ignoreMessage(QtWarningMsg, "Ignored unknown repeat state \"\"");
    QVERIFY(!PageState::parseRepeat(QString()));
    // Only the exact text "true" means milliseconds.
    QVERIFY(PageState::parseClickInMilliseconds(QStringLiteral("true")));
    QVERIFY(!PageState::parseClickInMilliseconds(QStringLiteral("True")));
}

void PlaybackSessionTest::keysStepVolumeAndSpeed()
{
    start();
    // From 95 two steps up both give 100, so the volume is held at that value, and the data page
    // and the on-page display show 100.
    m_session->rememberVolume(95);
    m_session->stepVolume(true);
    m_session->stepVolume(true);
    QCOMPARE(m_host.player.calls, (QStringList{"volume 100", "volume 100"}));
    QCOMPARE(m_data.snippets.last(), QStringLiteral("setData('volume', '100');"));
    QCOMPARE(takeSnippets().last(),
             QStringLiteral("if(window.media&&media.showVolume){media.showVolume('100');}"));
    m_host.player.calls.clear();
    // Each speed step is 0.02: up, up, down gives 1.02, 1.04, 1.02, and the display uses two
    // decimals.
    m_session->stepSpeed(true);
    m_session->stepSpeed(true);
    m_session->stepSpeed(false);
    QCOMPARE(m_host.player.calls, (QStringList{"speed 1.02", "speed 1.04", "speed 1.02"}));
    QCOMPARE(takeSnippets().last(),
             QStringLiteral("if(window.media&&media.showSpeed){media.showSpeed('1.02');}"));
    // setSpeed sets the value directly, with no stepping.
    m_session->setSpeed(1.0);
    QCOMPARE(m_session->speed(), 1.0);
}

void PlaybackSessionTest::toggleGoesThroughThePage()
{
    start();
    m_session->resume();
    // Toggling while playing asks the page to pause, and toggling while paused asks it to play
    // from 0.
    m_session->togglePlayback();
    QCOMPARE(takeSnippets(), QStringList{"media.pause();"});
    m_session->pause();
    m_session->togglePlayback();
    QCOMPARE(takeSnippets(), QStringList{"media.play(0);"});
    // At the end of the medium the page hears of it, and so does the desktop window.
    m_session->setMode(PageState::Mode::Read);
    m_paragraph.snippets.clear();
    // At the end of the medium in read mode, the paragraph page is told 'play', and toggling then
    // asks the page to play.
    m_session->mediaStatusChanged(PlaybackSession::Status::End);
    QCOMPARE(m_paragraph.snippets, QStringList{"paragraph.setPlayState('play');"});
    takeSnippets();
    m_session->togglePlayback();
    QCOMPARE(takeSnippets(), QStringList{"media.play(0);"});
}

// The session is tested without widgets, so no GUI application is needed.
QTEST_GUILESS_MAIN(PlaybackSessionTest)
#include "tst_playbacksession.moc"
