#include "learning/LearningRecord.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr qint64 Day = 86400;
// Monday 2026-03-02 10:00 UTC.
constexpr qint64 Start = 1772445600;

// Text, times and media link all follow from articleId and index. For example, index 3 gives a
// start of 3000 ms and an end of 3900 ms.
SentenceRef sentenceRef(const QString& articleId, int index)
{
    SentenceRef ref;
    ref.articleId = articleId;
    ref.index = index;
    // The index in the text makes each sentence's text distinct.
    ref.text = QStringLiteral("¿Dónde está la estación %1?").arg(index);
    ref.startMs = 1000 * index;
    ref.endMs = 1000 * index + 900;
    ref.mediaSource = QStringLiteral("https://media.example/%1.mp3").arg(articleId);
    ref.articleTitle = QStringLiteral("El tren");
    return ref;
}

// Runs SQL against a file outside the record, as an older program or a test would.
QVariant scalar(const QString& path, const QString& sql)
{
    // Stays an invalid QVariant when the file cannot be opened or the query gives no row, so toInt
    // reads 0 and toString reads empty.
    QVariant value;
    {
        // The "probe" connection is separate from the record's own, and it lives in this block so
        // the handle is gone before removeDatabase runs; Qt warns when a connection still in use
        // is removed.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        database.setDatabaseName(path);
        if (database.open()) {
            QSqlQuery query(database);
            if (query.exec(sql) && query.next())
                value = query.value(0);
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return value;
}

// Runs the statements in order on one connection and returns false if the open or any statement
// fails. Once ok is false, the && skips every remaining exec.
bool runAll(const QString& path, const QStringList& statements)
{
    bool ok = true;
    {
        QSqlDatabase database =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        database.setDatabaseName(path);
        ok = database.open();
        QSqlQuery query(database);
        for (const QString& statement : statements)
            ok = ok && query.exec(statement);
        database.close();
    }
    // Runs only after the block has destroyed the handle, for the same reason as in scalar.
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    return ok;
}

} // namespace

class LearningRecordTest : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole test object, and init keeps it clear of files between tests.
    QTemporaryDir m_folder;
    QString path() const { return m_folder.filePath(QStringLiteral("learning.sqlite")); }

private slots:
    void init()
    {
        QVERIFY(m_folder.isValid());
        // Removes only plain files, such as the record, its WAL side files and moved-aside copies,
        // so each test opens a new record.
        for (const QString& name : QDir(m_folder.path()).entryList(QDir::Files))
            QFile::remove(m_folder.filePath(name));
    }

    void createsTheSchemaInWalMode()
    {
        {
            // The record closes at the end of this block, so the probes below read the file it
            // left behind.
            LearningRecord record(path());
            QVERIFY(record.isOpen());
            QVERIFY(record.movedAsidePath().isEmpty());
        }
        QCOMPARE(scalar(path(), QStringLiteral("PRAGMA user_version")).toInt(),
                 LearningRecord::SchemaVersion);
        // SQLite keeps WAL mode in the file, so a new connection still reports wal.
        QCOMPARE(scalar(path(), QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(scalar(path(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'"
                                               " AND name = 'sentences_due'"))
                     .toInt(),
                 1);
    }

    void migratesARecordOfVersionOne()
    {
        // The first released layout, with a sentence got wrong and one got right.
        QVERIFY(runAll(
            path(),
            {QStringLiteral(
                 "CREATE TABLE sentences (article_id TEXT NOT NULL, sentence_index INTEGER NOT NULL,"
                 " text TEXT NOT NULL DEFAULT '', start_ms INTEGER NOT NULL DEFAULT 0,"
                 " end_ms INTEGER NOT NULL DEFAULT 0, media_source TEXT NOT NULL DEFAULT '',"
                 " heard_count INTEGER NOT NULL DEFAULT 0, attempt_count INTEGER NOT NULL DEFAULT 0,"
                 " best_score REAL, last_score REAL, last_answer TEXT NOT NULL DEFAULT '',"
                 " hints_used INTEGER NOT NULL DEFAULT 0, last_practised INTEGER NOT NULL DEFAULT 0,"
                 " PRIMARY KEY (article_id, sentence_index))"),
             QStringLiteral("CREATE TABLE articles (article_id TEXT PRIMARY KEY,"
                            " practised_seconds INTEGER NOT NULL DEFAULT 0,"
                            " sentences_passed INTEGER NOT NULL DEFAULT 0)"),
             QStringLiteral(
                 "CREATE TABLE practice_days (day TEXT PRIMARY KEY,"
                 " practised_seconds INTEGER NOT NULL DEFAULT 0,"
                 " sentences_passed INTEGER NOT NULL DEFAULT 0, attempts INTEGER NOT NULL DEFAULT 0)"),
             QStringLiteral(
                 "INSERT INTO sentences VALUES ('a1', 0, 'Hola, ¿qué tal?', 0, 1500, 'https://m/a1.mp3',"
                 " 4, 2, 0.5, 0.25, 'ola que', 1, 1772400000)"),
             QStringLiteral(
                 "INSERT INTO sentences VALUES ('a1', 1, 'Muy bien.', 1500, 2500, 'https://m/a1.mp3',"
                 " 2, 1, 1.0, 1.0, 'muy bien', 0, 1772400100)"),
             QStringLiteral("INSERT INTO articles VALUES ('a1', 600, 1)"),
             QStringLiteral("INSERT INTO practice_days VALUES ('2026-03-01', 600, 1, 3)"),
             QStringLiteral("PRAGMA user_version = 1")}));

        // Opening the version one file upgrades it in place to user_version 2 and keeps its rows.
        LearningRecord record(path());
        QVERIFY(record.isOpen());
        QCOMPARE(scalar(path(), QStringLiteral("PRAGMA user_version")).toInt(), 2);

        const auto wrong = record.sentence(QStringLiteral("a1"), 0);
        QVERIFY(wrong);
        QCOMPARE(wrong->sentence.text, QStringLiteral("Hola, ¿qué tal?"));
        QCOMPARE(wrong->sentence.endMs, 1500);
        QCOMPARE(wrong->heardCount, 4);
        QCOMPARE(wrong->attemptCount, 2);
        QCOMPARE(*wrong->bestScore, 0.5);
        QCOMPARE(wrong->lastAnswer, QStringLiteral("ola que"));
        // The sentence with a last score of 0.25 enters review with its due time taken from its
        // last practice time, 1772400000. That is before Start, so it counts as due at Start.
        QVERIFY(wrong->inReview);
        QCOMPARE(wrong->card.due, 1772400000);
        QVERIFY(!wrong->unclear);

        const auto right = record.sentence(QStringLiteral("a1"), 1);
        QVERIFY(right);
        // The sentence scored 1.0 stays out of review.
        QVERIFY(!right->inReview);

        QCOMPARE(record.dueCount(Start), 1);
        QCOMPARE(record.articleProgress(QStringLiteral("a1")).practisedSeconds, 600);
        // Article and daily totals carry over from the old tables unchanged.
        QCOMPARE(record.practiceDays(QDate(2026, 3, 1), QDate(2026, 3, 1)).first().sentencesPassed, 1);

        // The migrated sentence reviews like any other: a good answer sends it days ahead.
        const auto reviewed =
            record.recordAttempt(wrong->sentence, 0.95, QStringLiteral("hola que tal"), 0, Start);
        QVERIFY(reviewed);
        QVERIFY(reviewed->card.due > Start + Day);
        // The pass moved its due time past Start + Day, so nothing is due at Start any more.
        QCOMPARE(record.dueCount(Start), 0);
    }

    void startsAnewFromAnUnreadableFile_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("not a database") << QStringLiteral("learning/not-a-database.sqlite");
        QTest::newRow("corrupted pages") << QStringLiteral("learning/corrupted-pages.sqlite");
    }

    // Writes a damaged fixture over the record path. The record must then move it aside with its
    // bytes intact and start a new file at the current schema.
    void startsAnewFromAnUnreadableFile()
    {
        QFETCH(QString, fixture);
        QFile source(TestEnvironment::dataPath(fixture));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray damaged = source.readAll();
        QFile target(path());
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write(damaged);
        target.close();

        // ignoreMessage also fails the test if this warning never comes, so the moved-aside path
        // ending in learning.sqlite.damaged- must be reported.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("could not be read; moved it to .*"
                                                               "learning\\.sqlite\\.damaged-")));
        LearningRecord record(path());
        QVERIFY(record.isOpen());
        QVERIFY(!record.movedAsidePath().isEmpty());
        QFile kept(record.movedAsidePath());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);

        // The new record accepts attempts: the failed 0.4 is due a day later.
        QVERIFY(
            record.recordAttempt(sentenceRef(QStringLiteral("a2"), 3), 0.4, QStringLiteral("x"), 0, Start));
        QCOMPARE(record.dueCount(Start + Day), 1);
        QCOMPARE(scalar(path(), QStringLiteral("PRAGMA user_version")).toInt(),
                 LearningRecord::SchemaVersion);
    }

    void aRecordThatCannotBeOpenedRecordsNothingAndStopsNothing()
    {
        // Its folder is a file: SQLite cannot even create it.
        const QString blocker = m_folder.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
        file.close();
        // The failed open must report both warnings, one naming the path and one saying it cannot
        // be opened.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("blocker/learning\\.sqlite: ")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be opened")));
        LearningRecord record(blocker + QStringLiteral("/learning.sqlite"));
        QVERIFY(!record.isOpen());
        QVERIFY(record.movedAsidePath().isEmpty());
        // Every call on an unopened record returns empty, false or zero: nothing is stored,
        // nothing is due and there is no streak.
        QVERIFY(
            !record.recordAttempt(sentenceRef(QStringLiteral("a9"), 0), 0.1, QStringLiteral("x"), 0, Start));
        QCOMPARE(record.dueCount(Start + Day), 0);
        QVERIFY(record.dueSentences(Start + Day).isEmpty());
        QCOMPARE(record.streak(LearningRecord::localDay(Start)), 0);
    }

    // Rows pair score and hints with review and pass. 0.9 is the lowest passing score in the
    // table, and five hints undo a perfect score.
    void attemptsDecideWhatComesBack_data()
    {
        QTest::addColumn<double>("score");
        QTest::addColumn<int>("hints");
        QTest::addColumn<bool>("inReview");
        QTest::addColumn<int>("passed");
        QTest::newRow("half right") << 0.5 << 0 << true << 0;
        QTest::newRow("nearly right") << 0.89 << 0 << true << 0;
        QTest::newRow("right") << 0.9 << 0 << false << 1;
        QTest::newRow("perfect") << 1.0 << 0 << false << 1;
        QTest::newRow("perfect after a small hint") << 1.0 << 2 << false << 1;
        QTest::newRow("perfect after the answer was shown") << 1.0 << 5 << true << 0;
    }

    void attemptsDecideWhatComesBack()
    {
        QFETCH(double, score);
        QFETCH(int, hints);
        QFETCH(bool, inReview);
        QFETCH(int, passed);
        LearningRecord record(path());
        const SentenceRef ref = sentenceRef(QStringLiteral("a3"), 7);
        // Hearing the sentence first adds to heardCount without counting as an attempt.
        QVERIFY(record.recordHeard(ref, Start - 60));
        const auto after = record.recordAttempt(ref, score, QStringLiteral("mi respuesta"), hints, Start);
        QVERIFY(after);
        QCOMPARE(after->heardCount, 1);
        QCOMPARE(after->attemptCount, 1);
        QCOMPARE(*after->lastScore, score);
        QCOMPARE(after->lastAnswer, QStringLiteral("mi respuesta"));
        QCOMPARE(after->hintsUsed, hints);
        QCOMPARE(after->lastPractised, Start);
        QCOMPARE(after->sentence.mediaSource, ref.mediaSource);
        QCOMPARE(after->inReview, inReview);
        // Two days later a sentence in review is due, and a passed one is not.
        QCOMPARE(record.dueCount(Start + 2 * Day), inReview ? 1 : 0);
        // A pass counts once for the article and once for the day of Start.
        QCOMPARE(record.articleProgress(ref.articleId).sentencesPassed, passed);
        QCOMPARE(record.practiceDays(LearningRecord::localDay(Start), LearningRecord::localDay(Start))
                     .first()
                     .sentencesPassed,
                 passed);
    }

    void reviewFollowsTheLearnersAnswers()
    {
        LearningRecord record(path());
        const SentenceRef ref = sentenceRef(QStringLiteral("a4"), 2);
        auto card = record.recordAttempt(ref, 0.3, QStringLiteral("no sé"), 0, Start);
        QVERIFY(card && card->inReview);
        QCOMPARE(card->card.due, Start + Day);
        // One second before the due time nothing is listed.
        QVERIFY(record.dueSentences(Start + Day - 1).isEmpty());
        const auto due = record.dueSentences(Start + Day);
        QCOMPARE(due.size(), 1);
        QCOMPARE(due.first().sentence.text, ref.text);
        QCOMPARE(due.first().sentence.articleTitle, ref.articleTitle);

        // Good answers push it further each time; a lapse brings it back within days.
        qint64 previousInterval = 1;
        // Each good answer is given when the previous review fell due, and the interval must grow
        // every time.
        qint64 now = Start + Day;
        for (int i = 0; i < 3; ++i) {
            card = record.recordAttempt(ref, 0.95, QStringLiteral("bien"), 0, now);
            QVERIFY(card && card->inReview);
            QVERIFY(card->card.scheduledDays > previousInterval);
            previousInterval = card->card.scheduledDays;
            now = card->card.due;
        }
        card = record.recordAttempt(ref, 0.2, QStringLiteral("mal"), 0, now);
        // A failure after three passes cuts the interval below half of the last one and counts one
        // lapse.
        QVERIFY(card->card.scheduledDays < previousInterval / 2);
        QCOMPARE(card->card.lapses, 1);
        // Passed once, counted once for the article.
        QCOMPARE(record.articleProgress(ref.articleId).sentencesPassed, 1);
    }

    void theUnclearMarkPutsASentenceIntoReviewOnce()
    {
        LearningRecord record(path());
        const SentenceRef ref = sentenceRef(QStringLiteral("a5"), 0);
        // Marking a new sentence unclear puts it into review, due one day later.
        auto marked = record.markUnclear(ref, true, Start);
        QVERIFY(marked && marked->unclear && marked->inReview);
        QCOMPARE(marked->card.due, Start + Day);
        // Marking it again an hour later leaves the due time and the review count as they were, so
        // a repeated mark adds no review.
        marked = record.markUnclear(ref, true, Start + 3600);
        QCOMPARE(marked->card.due, Start + Day);
        QCOMPARE(marked->card.reviews, 1);
        // Clearing the mark leaves the sentence in review.
        marked = record.markUnclear(ref, false, Start + 7200);
        QVERIFY(!marked->unclear);
        QVERIFY(marked->inReview);
    }

    void daysAndStreak()
    {
        LearningRecord record(path());
        const QDate today = LearningRecord::localDay(Start);
        // Practice on the three days before today, a gap, and one day before the gap.
        for (int back : {1, 2, 3, 5})
            QVERIFY(record.addPracticeTime(QStringLiteral("a6"), 60 * back, Start - back * Day));
        // Days 1 to 3 back run up to yesterday, so the streak is 3 before anything happens today.
        // Day 5 back is cut off by the empty day 4.
        QCOMPARE(record.streak(today), 3);
        QVERIFY(
            record.recordAttempt(sentenceRef(QStringLiteral("a6"), 0), 1.0, QStringLiteral("ok"), 0, Start));
        // A pass today extends the streak to 4.
        QCOMPARE(record.streak(today), 4);
        // Two days on, the day before has no practice, so the streak is broken.
        QCOMPARE(record.streak(today.addDays(2)), 0);

        // One entry per day, empty days included, oldest first: six entries from five days back to
        // today.
        const auto days = record.practiceDays(today.addDays(-5), today);
        QCOMPARE(days.size(), 6);
        // Entry 0 is five days back with 300 seconds. Entry 1, four days back, has none, and entry
        // 4, one day back, has 60.
        QCOMPARE(days.at(0).practisedSeconds, 300);
        QCOMPARE(days.at(1).practisedSeconds, 0);
        QCOMPARE(days.at(4).practisedSeconds, 60);
        QCOMPARE(days.at(5).sentencesPassed, 1);
        // The article total sums all four additions, 660 seconds.
        QCOMPARE(record.articleProgress(QStringLiteral("a6")).practisedSeconds, 60 + 120 + 180 + 300);
    }
};

QTEST_GUILESS_MAIN(LearningRecordTest)
#include "tst_learningrecord.moc"
