#include "bridge/PageFrames.h"
#include "bridge/PlaybackSession.h"
#include "bridge/SessionHost.h"
#include "bridge/SessionPlayer.h"
#include "support/RecordingFrame.h"

#include <QtTest>

namespace {
// Records the seeks the session asks for; the replay after the dictation pause runs at once.
class SeekRecorder : public SessionPlayer, public SessionHost
{
public:
    void open(const QString&) override {}
    void play() override {}
    void setPaused(bool) override {}
    void seek(double seconds) override { seeks << seconds; }
    void setVolume(int) override {}
    void setVideoVisible(bool) override {}
    SessionPlayer* createPlayer() override { return this; }
    void resolveOnlineSource(const QString&, std::function<void(const QString&)>) override {}
    void placeVideo() override {}
    void runLater(int, std::function<void()> action) override { action(); }

    QList<double> seeks;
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
    QTest::addColumn<int>("secondsPlayed");
    QTest::addColumn<QList<double>>("seeks");

    // Sentences start at 0, 4 and 9 s; reports come in whole seconds. Every row plays the
    // sentence from its index seek up to the report of secondsPlayed.
    QTest::newRow("dictation, end reached") << "dictation"
                                            << "repeat" << 1 << 0 << 0 << 9 << QList<double>{4.0, 4.0};
    QTest::newRow("dictation, padding still playing")
        << "dictation"
        << "repeat" << 1 << 300 << 500 << 9 << QList<double>{3.7};
    QTest::newRow("dictation, padding played")
        << "dictation"
        << "repeat" << 1 << 300 << 500 << 10 << QList<double>{3.7, 3.7};
    QTest::newRow("fill-word index seek") << "fillword"
                                          << "repeat" << 1 << 200 << 0 << 8 << QList<double>{3.8};
    QTest::newRow("sentence loop, padding still playing")
        << "read"
        << "repeatSen" << 1 << 250 << 400 << 9 << QList<double>{3.75};
    QTest::newRow("sentence loop, padding played")
        << "read"
        << "repeatSen" << 1 << 250 << 400 << 10 << QList<double>{3.75, 3.75};
    QTest::newRow("first sentence never before 0")
        << "dictation"
        << "repeat" << 0 << 500 << 0 << 4 << QList<double>{0.0, 0.0};
}

void SentencePaddingTest::replaysAndLoopsAreWidened()
{
    QFETCH(QString, mode);
    QFETCH(QString, repeat);
    QFETCH(int, sentence);
    QFETCH(int, beforeMs);
    QFETCH(int, afterMs);
    QFETCH(int, secondsPlayed);
    QFETCH(QList<double>, seeks);

    RecordingFrame page;
    RecordingFrame paragraph;
    PageFrames::setParagraphFrame(&paragraph);
    SeekRecorder player;
    PlaybackSession session(&player);
    session.setFrame(&page);
    session.initPlay(QStringLiteral("file:///a.rar"), QStringLiteral("local"), {0, 4000, 9000}, QString());
    session.durationChanged(60);
    session.setRepeatTarget(QStringLiteral("3"));
    session.setState(QStringLiteral("repeat"), repeat);
    session.setState(QStringLiteral("mode"), mode);
    session.setSentencePadding(beforeMs, afterMs);
    session.setFillwordIndex(sentence);
    session.positionChanged(secondsPlayed);
    QCOMPARE(player.seeks, seeks);
    PageFrames::setParagraphFrame(nullptr);
}

void SentencePaddingTest::paddingStaysWithinHalfASecond()
{
    PlaybackSession session;
    session.setSentencePadding(-20, 900);
    QCOMPARE(session.paddingBeforeMs(), 0);
    QCOMPARE(session.paddingAfterMs(), 500);
    session.setSentencePadding(120, 480);
    QCOMPARE(session.paddingBeforeMs(), 120);
    QCOMPARE(session.paddingAfterMs(), 480);
}

QTEST_GUILESS_MAIN(SentencePaddingTest)
#include "tst_sentencepadding.moc"
