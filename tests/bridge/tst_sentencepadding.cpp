/*
 * Drives a PlaybackSession against a recorder that stands in for both the player and the host,
 * then checks which seeks the session asks for. Each data row sets a repeat mode and a sentence
 * index, then reports one playback position. The position either falls inside the padding after
 * the sentence or reaches its end. A second test checks that the padding values are clamped to
 * 0–500 ms. Frames come from RecordingFrame instances registered through PageFrames, and the
 * paragraph frame is cleared again after each row.
 */
#include "bridge/PageFrames.h"
#include "bridge/PageState.h"
#include "bridge/PlaybackSession.h"
#include "bridge/SessionHost.h"
#include "bridge/SessionPlayer.h"
#include "support/RecordingFrame.h"

#include <QtTest>

using namespace PageState;

namespace {
// Records the seeks the session asks for; the replay after the dictation pause runs at once.
class SeekRecorder : public SessionPlayer, public SessionHost
{
public:
    void open(const QString&) override {}
    void play() override {}
    void setPaused(bool) override {}
    // Stores each target in milliseconds, so a row's expected list reads as plain sentence start
    // times minus padding.
    void seek(MediaTime target) override { seeks << int(target.count()); }
    std::optional<MediaTime> exactTime() override { return std::nullopt; }
    void setVolume(int) override {}
    void setSpeed(double) override {}
    void setVideoVisible(bool) override {}
    // Handing back itself means the player the session creates is this recorder, so its seeks land
    // in the same list.
    SessionPlayer* createPlayer() override { return this; }
    void resolveOnlineSource(const QString&, std::function<void(const QString&)>) override {}
    void placeVideo() override {}
    // Running the action at once ignores the delay, so a replay scheduled after the dictation
    // pause shows up before positionChanged returns.
    void runLater(int, std::function<void()> action) override { action(); }

    // Holds the seek targets in milliseconds, in the order they were asked for; each row's
    // expected list is compared against it.
    QList<int> seeks;
};
} // namespace

// The learner's padding widens each sentence: replays and loops start earlier, and a sentence
// counts as ended only once the padding after it has played.
class SentencePaddingTest : public QObject
{
    Q_OBJECT
private slots:
    void replaysAndLoopsAreWidened_data();
    void replaysAndLoopsAreWidened();
    void paddingStaysWithinHalfASecond();
};

void SentencePaddingTest::replaysAndLoopsAreWidened_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<int>("sentence");
    QTest::addColumn<int>("beforeMs");
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<int>("playedMs");
    QTest::addColumn<QList<int>>("seeks");

    // Sentences start at 0, 4 and 9 s. Every row plays the sentence from its index seek up to a
    // report of playedMs.
    QTest::newRow("dictation, end reached") << "dictation"
                                            << "repeat" << 1 << 0 << 0 << 9000 << QList<int>{4000, 4000};
    // Sentence 1 runs from 4000 to 9000 ms; 300 ms before gives an index seek to 3700, and 500 ms
    // after moves the end to 9500, so 9499 ms has not ended it yet.
    QTest::newRow("dictation, padding still playing")
        << "dictation"
        << "repeat" << 1 << 300 << 500 << 9499 << QList<int>{3700};
    QTest::newRow("dictation, padding played")
        << "dictation"
        << "repeat" << 1 << 300 << 500 << 9500 << QList<int>{3700, 3700};
    QTest::newRow("fill-word index seek") << "fillword"
                                          << "repeat" << 1 << 200 << 0 << 8000 << QList<int>{3800};
    QTest::newRow("sentence loop, padding still playing")
        << "read"
        << "repeatSen" << 1 << 250 << 400 << 9399 << QList<int>{3750};
    QTest::newRow("sentence loop, padding played")
        << "read"
        << "repeatSen" << 1 << 250 << 400 << 9400 << QList<int>{3750, 3750};
    // Sentence 0 starts at 0, so 500 ms of padding before would reach −500; the seek is held at 0,
    // and a report at 4000 (the next start, with no padding after) triggers the replay.
    QTest::newRow("first sentence never before 0") << "dictation"
                                                   << "repeat" << 0 << 500 << 0 << 4000 << QList<int>{0, 0};
}

void SentencePaddingTest::replaysAndLoopsAreWidened()
{
    QFETCH(QString, mode);
    QFETCH(QString, repeat);
    QFETCH(int, sentence);
    QFETCH(int, beforeMs);
    QFETCH(int, afterMs);
    QFETCH(int, playedMs);
    QFETCH(QList<int>, seeks);

    RecordingFrame page;
    RecordingFrame paragraph;
    PageFrames::setParagraphFrame(&paragraph);
    SeekRecorder player;
    PlaybackSession session(&player);
    session.setFrame(&page);
    // The list gives the sentence start times in milliseconds; with a 60 s duration, the last
    // sentence runs from 9000 to the end.
    session.initPlay(QStringLiteral("file:///a.rar"), QStringLiteral("local"), {0, 4000, 9000}, QString());
    session.durationChanged(MediaTime(60000));
    session.setRepeatTarget(QStringLiteral("3"));
    session.setRepeat(*parseRepeat(repeat));
    session.setMode(*parseMode(mode));
    session.setLoadPosition(LoadPosition::SentenceEnds);
    session.setSentencePadding(MediaTime(beforeMs), MediaTime(afterMs));
    session.setFillwordIndex(sentence);
    // One report is enough: the index seek has already been recorded, and only an end-of-sentence
    // decision can add a second seek.
    session.positionChanged(MediaTime(playedMs));
    QCOMPARE(player.seeks, seeks);
    // The paragraph frame is a local, so leaving it registered would leave PageFrames pointing at
    // a destroyed object for the next row.
    PageFrames::setParagraphFrame(nullptr);
}

void SentencePaddingTest::paddingStaysWithinHalfASecond()
{
    PlaybackSession session;
    // −20 is raised to 0 and 900 is cut to 500, while values already inside the range pass through
    // unchanged.
    session.setSentencePadding(MediaTime(-20), MediaTime(900));
    QCOMPARE(session.paddingBefore(), MediaTime(0));
    QCOMPARE(session.paddingAfter(), MediaTime(500));
    session.setSentencePadding(MediaTime(120), MediaTime(480));
    QCOMPARE(session.paddingBefore(), MediaTime(120));
    QCOMPARE(session.paddingAfter(), MediaTime(480));
}

QTEST_GUILESS_MAIN(SentencePaddingTest)
#include "tst_sentencepadding.moc"
