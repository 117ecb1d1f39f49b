/*
 * Drives LearningApi through the JSON strings a page sends, with a ManualClock whose time the API
 * reads as now and which each test sets. Each test makes its own temporary folder and record,
 * sends sentences built by sentence() or written as JSON literals, and checks fields in the
 * replies after parsing them with object(). The tests cover when a failed attempt comes due, the
 * refusal of sentences without an article id and a non-negative index, a sentence given only by
 * its place, and the practice summary over recent days.
 */
#include "learning/LearningApi.h"
#include "support/ManualClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr qint64 Day = 86400;
constexpr qint64 Start = 1772445600; // 2026-03-02 10:00 UTC

// Only index varies between calls, so calls with the same index name the same sentence. The quotes
// and accented letter in the text check that it comes back unchanged.
QString sentence(int index)
{
    return QString::fromUtf8(
        QJsonDocument(
            QJsonObject{{QStringLiteral("articleId"), QStringLiteral("art-1")},
                        {QStringLiteral("index"), index},
                        {QStringLiteral("text"), QStringLiteral("Me llamo \"Ana\" y vivo en León.")},
                        {QStringLiteral("startMs"), 4200},
                        {QStringLiteral("endMs"), 6900},
                        {QStringLiteral("mediaSource"), QStringLiteral("https://m/art-1.mp3")},
                        {QStringLiteral("articleTitle"), QStringLiteral("Presentaciones")}})
            .toJson());
}

// An empty or non-JSON reply gives an empty object, so its fields read as missing.
QJsonObject object(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

// The page-facing side of the record: what a page sends and gets back, on the program's clock.
class LearningApiTest : public QObject
{
    Q_OBJECT

private slots:
    void aFailedAttemptComesBackWhenDue()
    {
        QTemporaryDir folder;
        ManualClock clock(Start);
        // The record's folder does not exist yet on a first run.
        LearningApi api(folder.filePath(QStringLiteral("data/learning.sqlite")));
        // Records every dueCountChanged emission with its count, checked at the end of the test.
        QSignalSpy dueChanges(&api, &LearningApi::dueCountChanged);

        // A score of 0.4 with no hints is a failure, so the sentence goes into review, due one day
        // later.
        const QJsonObject after =
            object(api.recordAttempt(sentence(3), 0.4, QStringLiteral("me llamo ana"), 0));
        QCOMPARE(after.value(QStringLiteral("inReview")).toBool(), true);
        QCOMPARE(after.value(QStringLiteral("dueDate")).toString(), QStringLiteral("2026-03-03"));
        QCOMPARE(after.value(QStringLiteral("text")).toString(),
                 QStringLiteral("Me llamo \"Ana\" y vivo en León."));
        // At Start itself nothing is due yet, because the due time lies a day ahead.
        QCOMPARE(api.dueCount(), 0);
        QCOMPARE(QJsonDocument::fromJson(api.dueSentences().toUtf8()).array().size(), 0);

        // Only the clock moves here, with no API call, so dueCount reads the clock each time it is
        // asked.
        clock.set(Start + Day);
        QCOMPARE(api.dueCount(), 1);
        const QJsonArray due = QJsonDocument::fromJson(api.dueSentences().toUtf8()).array();
        QCOMPARE(due.size(), 1);
        // The due entry gives back the details the page sent, such as the start time and article
        // title.
        QCOMPARE(due.at(0).toObject().value(QStringLiteral("startMs")).toInt(), 4200);
        QCOMPARE(due.at(0).toObject().value(QStringLiteral("articleTitle")).toString(),
                 QStringLiteral("Presentaciones"));

        // A perfect score with no hints passes the due sentence, schedules it more than a day
        // ahead and empties the due list.
        const QJsonObject good =
            object(api.recordAttempt(sentence(3), 1.0, QStringLiteral("Me llamo Ana"), 0));
        QVERIFY(good.value(QStringLiteral("scheduledDays")).toInt() > 1);
        QCOMPARE(api.dueCount(), 0);
        // Nothing due after the failure, then nothing due again after the review the page saw 1 for.
        QCOMPARE(dueChanges.count(), 2);
        QCOMPARE(dueChanges.first().first().toInt(), 0);
        QCOMPARE(dueChanges.last().first().toInt(), 0);
    }

    // Each row lacks something that recordAttempt and markUnclear need to identify a sentence.
    void rejectsSentencesWithoutIdentity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not JSON") << QStringLiteral("{oops");
        QTest::newRow("no article") << QStringLiteral("{\"index\": 2}");
        QTest::newRow("no index") << QStringLiteral("{\"articleId\": \"a\"}");
        QTest::newRow("negative index") << QStringLiteral("{\"articleId\": \"a\", \"index\": -1}");
    }

    void rejectsSentencesWithoutIdentity()
    {
        QFETCH(QString, text);
        QTemporaryDir folder;
        ManualClock clock(Start);
        LearningApi api(folder.filePath(QStringLiteral("learning.sqlite")));
        // Refusal shows as an empty string from both calls, and nothing is stored: even 30 days
        // later no sentence is due.
        QCOMPARE(api.recordAttempt(text, 0.1, QString(), 0), QString());
        QCOMPARE(api.markUnclear(text, true), QString());
        clock.set(Start + 30 * Day);
        QCOMPARE(api.dueCount(), 0);
    }

    void recordsASentenceKnownOnlyByItsPlace()
    {
        QTemporaryDir folder;
        ManualClock clock(Start);
        LearningApi api(folder.filePath(QStringLiteral("learning.sqlite")));
        const QJsonObject after =
            object(api.recordAttempt(QStringLiteral("{\"articleId\": 7, \"index\": 0}"), 0.2, QString(), 0));
        // A numeric articleId is accepted and comes back as the string "7", even though text,
        // times and media are absent.
        QCOMPARE(after.value(QStringLiteral("articleId")).toString(), QStringLiteral("7"));
        QCOMPARE(after.value(QStringLiteral("inReview")).toBool(), true);
        // markUnclear takes the same article as a string, on a sentence never attempted, and still
        // returns it marked unclear.
        QCOMPARE(object(api.markUnclear(QStringLiteral("{\"articleId\": \"7\", \"index\": 1}"), true))
                     .value(QStringLiteral("unclear"))
                     .toBool(),
                 true);
    }

    // Practice time on the two days before Start, plus a passing attempt on Start, makes a
    // three-day streak.
    void progressCoversTheLastDaysAndTheStreak()
    {
        QTemporaryDir folder;
        ManualClock clock(Start - 2 * Day);
        LearningApi api(folder.filePath(QStringLiteral("learning.sqlite")));
        api.addPracticeTime(QStringLiteral("art-1"), 90);
        clock.set(Start - Day);
        api.addPracticeTime(QStringLiteral("art-1"), 3600); // a page left open counts ten minutes
        clock.set(Start);
        api.recordAttempt(sentence(0), 0.95, QStringLiteral("bien"), 0);

        const QJsonObject progress = object(api.progress(30));
        QCOMPARE(progress.value(QStringLiteral("streak")).toInt(), 3);
        QCOMPARE(progress.value(QStringLiteral("today")).toString(), QStringLiteral("2026-03-02"));
        const QJsonArray days = progress.value(QStringLiteral("days")).toArray();
        QCOMPARE(days.size(), 30);
        // The last entry of days is today, so index 27 is two days back: its 90 seconds show as
        // 1.5 minutes, and the hour added one day back shows as 10.
        QCOMPARE(days.at(27).toObject().value(QStringLiteral("minutes")).toDouble(), 1.5);
        QCOMPARE(days.at(28).toObject().value(QStringLiteral("minutes")).toDouble(), 10.0);
        // The 0.95 attempt counts as one passed sentence in today's entry.
        QCOMPARE(days.at(29).toObject().value(QStringLiteral("passed")).toInt(), 1);
        QCOMPARE(days.at(29).toObject().value(QStringLiteral("day")).toString(),
                 QStringLiteral("2026-03-02"));
    }
};

QTEST_GUILESS_MAIN(LearningApiTest)
#include "tst_learningapi.moc"
