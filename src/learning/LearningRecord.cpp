/*
 * Keeps the learner's record in an SQLite file reached through a connection name of its own.
 * open() checks the file, brings its schema up to SchemaVersion through user_version, and moves an
 * unreadable file aside once before starting a new one. Each write opens a Transaction, upserts
 * the sentence and its article with ensureSentence, updates counters and daily totals, and for
 * attempts and "unclear" marks passes the card through the FSRS scheduler and stores the new due
 * time; any failed step rolls the whole write back. Reads all select sentenceColumns and build
 * records with readSentence. When the file could not be opened, every method returns an empty
 * result, 0 or false.
 */
#include "learning/LearningRecord.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <atomic>

namespace {

// The statements that bring a record from version i to version i + 1.
const QStringList& migrationSteps(int fromVersion)
{
    // Entry i holds the statements from version i to i + 1, and migrate() starts at the file's
    // stored version, so a file already past an entry never reruns it; a later schema is added as
    // a new entry.
    static const QList<QStringList> steps = {
        {
            QStringLiteral(
                "CREATE TABLE sentences ("
                " article_id TEXT NOT NULL, sentence_index INTEGER NOT NULL,"
                " text TEXT NOT NULL DEFAULT '', start_ms INTEGER NOT NULL DEFAULT 0,"
                " end_ms INTEGER NOT NULL DEFAULT 0, media_source TEXT NOT NULL DEFAULT '',"
                " heard_count INTEGER NOT NULL DEFAULT 0, attempt_count INTEGER NOT NULL DEFAULT 0,"
                " best_score REAL, last_score REAL, last_answer TEXT NOT NULL DEFAULT '',"
                " hints_used INTEGER NOT NULL DEFAULT 0, last_practised INTEGER NOT NULL DEFAULT 0,"
                " PRIMARY KEY (article_id, sentence_index))"),
            QStringLiteral("CREATE TABLE articles (article_id TEXT PRIMARY KEY,"
                           " practised_seconds INTEGER NOT NULL DEFAULT 0,"
                           " sentences_passed INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral("CREATE TABLE practice_days (day TEXT PRIMARY KEY,"
                           " practised_seconds INTEGER NOT NULL DEFAULT 0,"
                           " sentences_passed INTEGER NOT NULL DEFAULT 0,"
                           " attempts INTEGER NOT NULL DEFAULT 0)"),
        },
        {
            QStringLiteral("ALTER TABLE articles ADD COLUMN title TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE sentences ADD COLUMN unclear INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE sentences ADD COLUMN passed_day TEXT NOT NULL DEFAULT ''"),
            // due is NULL for a sentence that is not in review.
            QStringLiteral("ALTER TABLE sentences ADD COLUMN due INTEGER"),
            QStringLiteral("ALTER TABLE sentences ADD COLUMN stability REAL NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE sentences ADD COLUMN difficulty REAL NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE sentences ADD COLUMN last_review INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE sentences ADD COLUMN scheduled_days INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE sentences ADD COLUMN reviews INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE sentences ADD COLUMN lapses INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("CREATE INDEX sentences_due ON sentences (due) WHERE due IS NOT NULL"),
            // Sentences the learner got wrong before review existed come back first.
            QStringLiteral("UPDATE sentences SET due = last_practised WHERE last_score < 0.9"),
        },
    };
    // fromVersion comes only from migrate(), which passes versions below SchemaVersion.
    return steps.at(fromVersion);
}

// The order of these columns is the order readSentence reads by position, so the two change
// together. The title comes through a LEFT JOIN and is NULL, read as empty, when the article has
// no row.
const QString sentenceColumns = QStringLiteral(
    "s.article_id, s.sentence_index, s.text, s.start_ms, s.end_ms, s.media_source, a.title, s.heard_count,"
    " s.attempt_count, s.best_score, s.last_score, s.last_answer, s.hints_used, s.last_practised, s.unclear,"
    " s.due, s.stability, s.difficulty, s.last_review, s.scheduled_days, s.reviews, s.lapses");

SentenceRecord readSentence(const QSqlQuery& query)
{
    SentenceRecord record;
    record.sentence.articleId = query.value(0).toString();
    record.sentence.index = query.value(1).toInt();
    record.sentence.text = query.value(2).toString();
    record.sentence.startMs = query.value(3).toLongLong();
    record.sentence.endMs = query.value(4).toLongLong();
    record.sentence.mediaSource = query.value(5).toString();
    record.sentence.articleTitle = query.value(6).toString();
    record.heardCount = query.value(7).toInt();
    record.attemptCount = query.value(8).toInt();
    // NULL scores stay unset, so a sentence never attempted is told apart from one that scored 0.
    if (!query.value(9).isNull())
        record.bestScore = query.value(9).toDouble();
    if (!query.value(10).isNull())
        record.lastScore = query.value(10).toDouble();
    record.lastAnswer = query.value(11).toString();
    record.hintsUsed = query.value(12).toInt();
    record.lastPractised = query.value(13).toLongLong();
    record.unclear = query.value(14).toBool();
    // A NULL due means not in review; the card's due is then read as 0.
    record.inReview = !query.value(15).isNull();
    record.card.due = query.value(15).toLongLong();
    record.card.stability = query.value(16).toDouble();
    record.card.difficulty = query.value(17).toDouble();
    record.card.lastReview = query.value(18).toLongLong();
    record.card.scheduledDays = query.value(19).toInt();
    record.card.reviews = query.value(20).toInt();
    record.card.lapses = query.value(21).toInt();
    return record;
}

QString dayKey(const QDate& day)
{
    return day.toString(Qt::ISODate);
}

// Commits on commit(), rolls back otherwise.
class Transaction
{
public:
    // m_open is true only if the transaction really started, which callers check with isOpen()
    // before writing. The destructor rolls back any transaction not committed, so every early
    // return in a write discards what it had done so far.
    explicit Transaction(QSqlDatabase database) : m_database(database), m_open(m_database.transaction()) {}
    ~Transaction()
    {
        if (m_open)
            m_database.rollback();
    }
    bool isOpen() const { return m_open; }
    bool commit()
    {
        // The flag is cleared before committing, so the destructor leaves the outcome of a commit
        // attempt to commit() itself.
        m_open = false;
        return m_database.commit();
    }

private:
    QSqlDatabase m_database;
    bool m_open;
};

// SQLite stores a null QString as NULL, which the text columns refuse.
QString text(const QString& value)
{
    // Used for every bound text value that may be a null QString.
    return value.isNull() ? QStringLiteral("") : value;
}

// Logs the SQL error and returns false; callers pass the failure up, and their Transaction then
// rolls back.
bool run(QSqlQuery& query)
{
    if (query.exec())
        return true;
    qWarning("Learning record: %s", qUtf8Printable(query.lastError().text()));
    return false;
}

} // namespace

LearningRecord::LearningRecord(const QString& filePath) : m_filePath(filePath)
{
    // The counter gives each instance its own connection name, so two records, even on the same
    // file, never share or replace one Qt connection.
    static std::atomic<int> serial{0};
    m_connection = QStringLiteral("learning-record-%1").arg(++serial);
    open();
}

LearningRecord::~LearningRecord()
{
    {
        // The handle lives only in this scope, so no QSqlDatabase copy remains when removeDatabase
        // runs; Qt warns when a connection is removed while still in use.
        QSqlDatabase database = QSqlDatabase::database(m_connection, false);
        if (database.isValid())
            database.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool LearningRecord::isOpen() const
{
    return QSqlDatabase::database(m_connection, false).isOpen();
}

QDate LearningRecord::localDay(qint64 seconds)
{
    // The date is the local calendar day of the timestamp; it is the key for daily totals and
    // streaks.
    return QDateTime::fromSecsSinceEpoch(seconds).date();
}

bool LearningRecord::open()
{
    // At most two tries: a file that opens but fails the check or migration is moved aside, and
    // the loop runs once more on a fresh file. A failure to open at all, a second failure, or a
    // damaged path that no longer exists ends the loop and leaves the record closed.
    for (int tries = 0; tries < 2; ++tries) {
        // Only a file SQLite opened but could not read is damaged; a missing driver or a folder
        // that cannot be written says nothing about the file, which stays where it is.
        bool damaged = false;
        {
            // After moveAside() has removed the connection, the second try finds no connection
            // under this name and adds it again.
            QSqlDatabase database = QSqlDatabase::contains(m_connection)
                                        ? QSqlDatabase::database(m_connection, false)
                                        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
            database.setDatabaseName(m_filePath);
            if (!database.open()) {
                qWarning("Learning record %s: %s", qUtf8Printable(m_filePath),
                         qUtf8Printable(database.lastError().text()));
            } else if (isReadable() && migrate()) {
                return true;
            } else {
                damaged = true;
            }
            // Closed, and the handle released at the end of this scope, before moveAside() removes
            // the connection and renames the file.
            database.close();
        }
        if (tries == 0 && damaged && QFileInfo::exists(m_filePath))
            moveAside();
        else
            break;
    }
    qWarning("Learning record %s cannot be opened; practice is not recorded in this run",
             qUtf8Printable(m_filePath));
    return false;
}

// quick_check must answer with the single row "ok". The file then switches to WAL journalling with
// synchronous=NORMAL, and a failure to set either also counts as unreadable.
bool LearningRecord::isReadable()
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next() ||
        query.value(0).toString() != QLatin1String("ok"))
        return false;
    return query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
           query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

// A new file reads user_version 0 and runs every step. Each step commits on its own together with
// its new version number, so a failed step leaves the file at the last completed version and the
// next open continues from there. A file at version 1 skips migrationSteps(0), whose tables it
// already has.
bool LearningRecord::migrate()
{
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return false;
    const int version = query.value(0).toInt();
    if (version > SchemaVersion) {
        // A newer program wrote it; its tables are a superset of what this one reads.
        qWarning("Learning record %s has schema version %d, newer than %d", qUtf8Printable(m_filePath),
                 version, SchemaVersion);
        // The file is used as it is, with no statements run and user_version left unchanged.
        return true;
    }
    for (int step = version; step < SchemaVersion; ++step) {
        Transaction transaction(database);
        for (const QString& statement : migrationSteps(step)) {
            if (!query.exec(statement)) {
                qWarning("Learning record: migrating to version %d failed: %s", step + 1,
                         qUtf8Printable(query.lastError().text()));
                return false;
            }
        }
        if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(step + 1)) || !transaction.commit())
            return false;
    }
    return true;
}

void LearningRecord::moveAside()
{
    QSqlDatabase::removeDatabase(m_connection);
    // The stamp uses local time; when that name is taken, -2, -3 and so on are appended until a
    // free name is found.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_filePath + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = m_filePath + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    // If the rename fails, the damaged file stays in place, the second try in open() fails on it
    // again and the record stays closed.
    if (!QFile::rename(m_filePath, target)) {
        qWarning("Learning record %s cannot be read and cannot be moved aside", qUtf8Printable(m_filePath));
        return;
    }
    // The journal of a damaged file belongs to it; left in place it would be applied to the new one.
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(m_filePath + suffix))
            QFile::rename(m_filePath + suffix, target + suffix);
    }
    // Kept so the path of the moved file can be reported after opening.
    m_movedAside = target;
    qWarning("Learning record %s could not be read; moved it to %s and started a new one",
             qUtf8Printable(m_filePath), qUtf8Printable(target));
}

// Upserts the sentence and its article, so every later UPDATE in the same transaction finds a row.
// On conflict a non-empty text, media source or title replaces the stored one, and the start and
// end times are taken together only when the new end time is above 0: a report with endMs 0 keeps
// both stored times.
bool LearningRecord::ensureSentence(const SentenceRef& sentence)
{
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(database);
    // What the page sends last wins, but an empty value never erases what is known.
    query.prepare(QStringLiteral(
        "INSERT INTO sentences (article_id, sentence_index, text, start_ms, end_ms, media_source)"
        " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (article_id, sentence_index) DO UPDATE SET"
        " text = CASE WHEN excluded.text = '' THEN text ELSE excluded.text END,"
        " start_ms = CASE WHEN excluded.end_ms > 0 THEN excluded.start_ms ELSE start_ms END,"
        " end_ms = CASE WHEN excluded.end_ms > 0 THEN excluded.end_ms ELSE end_ms END,"
        " media_source = CASE WHEN excluded.media_source = '' THEN media_source ELSE excluded.media_source "
        "END"));
    query.addBindValue(sentence.articleId);
    query.addBindValue(sentence.index);
    query.addBindValue(text(sentence.text));
    query.addBindValue(sentence.startMs);
    query.addBindValue(sentence.endMs);
    query.addBindValue(text(sentence.mediaSource));
    if (!run(query))
        return false;
    query.prepare(
        QStringLiteral("INSERT INTO articles (article_id, title) VALUES (?, ?) ON CONFLICT (article_id)"
                       " DO UPDATE SET title = CASE WHEN excluded.title = '' THEN title"
                       " ELSE excluded.title END"));
    query.addBindValue(sentence.articleId);
    query.addBindValue(text(sentence.articleTitle));
    return run(query);
}

// seconds > 0 is a practice-time report, added to the day and to the article; seconds == 0 is an
// attempt, counted as one attempt for the day with passed added to its passed sentences. An
// attempt that passes for the first time today therefore adds 0 seconds, 1 passed and 1 attempt.
bool LearningRecord::addToDay(const QString& articleId, qint64 now, int seconds, int passed)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(
        QStringLiteral("INSERT INTO practice_days (day, practised_seconds, sentences_passed, attempts)"
                       " VALUES (?, ?, ?, ?) ON CONFLICT (day) DO UPDATE SET"
                       " practised_seconds = practised_seconds + excluded.practised_seconds,"
                       " sentences_passed = sentences_passed + excluded.sentences_passed,"
                       " attempts = attempts + excluded.attempts"));
    query.addBindValue(dayKey(localDay(now)));
    query.addBindValue(seconds);
    query.addBindValue(passed);
    query.addBindValue(seconds > 0 ? 0 : 1);
    if (!run(query))
        return false;
    // Attempts leave the article row alone; recordAttempt updates the article's passed count
    // itself.
    if (seconds == 0)
        return true;
    query.prepare(QStringLiteral("INSERT INTO articles (article_id, practised_seconds) VALUES (?, ?)"
                                 " ON CONFLICT (article_id) DO UPDATE SET"
                                 " practised_seconds = practised_seconds + excluded.practised_seconds"));
    query.addBindValue(articleId);
    query.addBindValue(seconds);
    return run(query);
}

// Counts a listen and sets last_practised but adds nothing to practice_days, so listening alone
// does not extend a streak.
bool LearningRecord::recordHeard(const SentenceRef& sentence, qint64 now)
{
    if (!isOpen())
        return false;
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    Transaction transaction(database);
    if (!transaction.isOpen() || !ensureSentence(sentence))
        return false;
    QSqlQuery query(database);
    query.prepare(QStringLiteral("UPDATE sentences SET heard_count = heard_count + 1, last_practised = ?"
                                 " WHERE article_id = ? AND sentence_index = ?"));
    query.addBindValue(now);
    query.addBindValue(sentence.articleId);
    query.addBindValue(sentence.index);
    return run(query) && transaction.commit();
}

std::optional<SentenceRecord> LearningRecord::recordAttempt(const SentenceRef& sentence, double score,
                                                            const QString& answer, int hintLevel, qint64 now)
{
    if (!isOpen())
        return std::nullopt;
    // Out-of-range input is pulled into 0..1 and 0..5 before anything is judged or stored.
    score = std::clamp(score, 0.0, 1.0);
    hintLevel = std::clamp(hintLevel, 0, 5);
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    Transaction transaction(database);
    if (!transaction.isOpen() || !ensureSentence(sentence))
        return std::nullopt;
    // Read after ensureSentence so the row exists, and before the UPDATE so the previous best
    // score is still there.
    const std::optional<SentenceRecord> before = this->sentence(sentence.articleId, sentence.index);
    if (!before)
        return std::nullopt;

    // A pass needs the passing score and a hint level of at most 3; hint levels 4 and 5 never
    // pass.
    const bool passed = score >= PassingScore && hintLevel < 4;
    const QString today = dayKey(localDay(now));
    QSqlQuery query(database);
    // passed_day is read before the UPDATE below overwrites it with today.
    query.prepare(
        QStringLiteral("SELECT passed_day FROM sentences WHERE article_id = ? AND sentence_index = ?"));
    query.addBindValue(sentence.articleId);
    query.addBindValue(sentence.index);
    if (!run(query) || !query.next())
        return std::nullopt;
    // A sentence counts once a day towards the day's passed sentences, and once ever towards
    // its article's.
    const bool firstPassToday = passed && query.value(0).toString() != today;
    // Uses the best score from before this attempt: a sentence passed yesterday and passed again
    // today counts for today's total but not again for its article.
    const bool firstPassEver = passed && !(before->bestScore && *before->bestScore >= PassingScore);

    // best_score starts from 0 when NULL, so a first attempt scoring 0.4 stores 0.4; passed_day
    // changes only on a pass.
    query.prepare(QStringLiteral(
        "UPDATE sentences SET attempt_count = attempt_count + 1, best_score = max(coalesce(best_score, 0), "
        "?),"
        " last_score = ?, last_answer = ?, hints_used = hints_used + ?, last_practised = ?,"
        " passed_day = CASE WHEN ? THEN ? ELSE passed_day END WHERE article_id = ? AND sentence_index = ?"));
    query.addBindValue(score);
    query.addBindValue(score);
    query.addBindValue(text(answer));
    query.addBindValue(hintLevel);
    query.addBindValue(now);
    query.addBindValue(passed);
    query.addBindValue(today);
    query.addBindValue(sentence.articleId);
    query.addBindValue(sentence.index);
    if (!run(query) || !addToDay(sentence.articleId, now, 0, firstPassToday ? 1 : 0))
        return std::nullopt;
    if (firstPassEver) {
        query.prepare(QStringLiteral(
            "UPDATE articles SET sentences_passed = sentences_passed + 1 WHERE article_id = ?"));
        query.addBindValue(sentence.articleId);
        if (!run(query))
            return std::nullopt;
    }
    std::optional<SentenceRecord> after;
    // A sentence enters review only through an attempt that needs it; once in review, every
    // attempt reschedules it. A first attempt at 0.95 without hints leaves it out of review, while
    // 0.7 schedules it with the Hard rating.
    if (before->inReview || attemptNeedsReview(score, hintLevel))
        after = scheduleReview(sentence, ratingForAttempt(score, hintLevel), now);
    else
        after = this->sentence(sentence.articleId, sentence.index);
    // Nothing is committed unless the final record could be read, so a nullopt result means the
    // whole attempt was rolled back.
    if (!after || !transaction.commit())
        return std::nullopt;
    return after;
}

// Runs inside the caller's transaction and opens none of its own. It takes the stored card, lets
// the scheduler rate it at now, and writes every card field back, which also makes due non-NULL
// and so puts the sentence in review.
std::optional<SentenceRecord> LearningRecord::scheduleReview(const SentenceRef& sentence, ReviewRating rating,
                                                             qint64 now)
{
    const std::optional<SentenceRecord> current = this->sentence(sentence.articleId, sentence.index);
    if (!current)
        return std::nullopt;
    const ReviewCard card = m_scheduler.review(current->card, rating, now);
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(
        QStringLiteral("UPDATE sentences SET due = ?, stability = ?, difficulty = ?, last_review = ?,"
                       " scheduled_days = ?, reviews = ?, lapses = ?"
                       " WHERE article_id = ? AND sentence_index = ?"));
    query.addBindValue(card.due);
    query.addBindValue(card.stability);
    query.addBindValue(card.difficulty);
    query.addBindValue(card.lastReview);
    query.addBindValue(card.scheduledDays);
    query.addBindValue(card.reviews);
    query.addBindValue(card.lapses);
    query.addBindValue(sentence.articleId);
    query.addBindValue(sentence.index);
    if (!run(query))
        return std::nullopt;
    return this->sentence(sentence.articleId, sentence.index);
}

// Sets the flag and last_practised without counting an attempt or adding to the day's totals.
std::optional<SentenceRecord> LearningRecord::markUnclear(const SentenceRef& sentence, bool unclear,
                                                          qint64 now)
{
    if (!isOpen())
        return std::nullopt;
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    Transaction transaction(database);
    if (!transaction.isOpen() || !ensureSentence(sentence))
        return std::nullopt;
    const std::optional<SentenceRecord> before = this->sentence(sentence.articleId, sentence.index);
    if (!before)
        return std::nullopt;
    QSqlQuery query(database);
    query.prepare(QStringLiteral("UPDATE sentences SET unclear = ?, last_practised = ?"
                                 " WHERE article_id = ? AND sentence_index = ?"));
    query.addBindValue(unclear);
    query.addBindValue(now);
    query.addBindValue(sentence.articleId);
    query.addBindValue(sentence.index);
    if (!run(query))
        return std::nullopt;
    std::optional<SentenceRecord> after;
    // Not catching a sentence is a failed recall; marking it twice is not a second one.
    if (unclear && !before->unclear)
        after = scheduleReview(sentence, ReviewRating::Again, now);
    else
        after = this->sentence(sentence.articleId, sentence.index);
    if (!after || !transaction.commit())
        return std::nullopt;
    return after;
}

bool LearningRecord::addPracticeTime(const QString& articleId, int seconds, qint64 now)
{
    // Non-positive times and an empty article ID are refused here, so addToDay always takes its
    // path that also adds to the article.
    if (seconds <= 0 || articleId.isEmpty() || !isOpen())
        return false;
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    Transaction transaction(database);
    return transaction.isOpen() && addToDay(articleId, now, seconds, 0) && transaction.commit();
}

// Inside a write it sees that transaction's uncommitted changes, because it uses the same
// connection. Returns nullopt when closed, when the query fails or when there is no such sentence.
std::optional<SentenceRecord> LearningRecord::sentence(const QString& articleId, int index) const
{
    if (!isOpen())
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT ") + sentenceColumns +
                  QStringLiteral(" FROM sentences s LEFT JOIN articles a ON a.article_id = s.article_id"
                                 " WHERE s.article_id = ? AND s.sentence_index = ?"));
    query.addBindValue(articleId);
    query.addBindValue(index);
    if (!run(query) || !query.next())
        return std::nullopt;
    return readSentence(query);
}

// Only sentences in review whose due time has passed, earliest first, at most limit of them.
QList<SentenceRecord> LearningRecord::dueSentences(qint64 now, int limit) const
{
    QList<SentenceRecord> due;
    if (!isOpen())
        return due;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT ") + sentenceColumns +
                  QStringLiteral(" FROM sentences s LEFT JOIN articles a ON a.article_id = s.article_id"
                                 " WHERE s.due IS NOT NULL AND s.due <= ? ORDER BY s.due LIMIT ?"));
    query.addBindValue(now);
    query.addBindValue(limit);
    if (!run(query))
        return due;
    while (query.next())
        due.append(readSentence(query));
    return due;
}

// Counts with the same condition as dueSentences but without a limit, so the count can exceed the
// length of that list.
int LearningRecord::dueCount(qint64 now) const
{
    if (!isOpen())
        return 0;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT count(*) FROM sentences WHERE due IS NOT NULL AND due <= ?"));
    query.addBindValue(now);
    if (!run(query) || !query.next())
        return 0;
    return query.value(0).toInt();
}

// An article with no row, or a closed record, gives the default ArticleProgress.
ArticleProgress LearningRecord::articleProgress(const QString& articleId) const
{
    ArticleProgress progress;
    if (!isOpen())
        return progress;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(
        QStringLiteral("SELECT practised_seconds, sentences_passed FROM articles WHERE article_id = ?"));
    query.addBindValue(articleId);
    if (run(query) && query.next()) {
        progress.practisedSeconds = query.value(0).toInt();
        progress.sentencesPassed = query.value(1).toInt();
    }
    return progress;
}

QList<PracticeDay> LearningRecord::practiceDays(const QDate& first, const QDate& last) const
{
    QList<PracticeDay> days;
    // One zero entry per day from first to last, so the list covers the whole range even for days
    // without a row or when the record is closed.
    for (QDate day = first; day <= last; day = day.addDays(1))
        days.append({day, 0, 0});
    if (!isOpen())
        return days;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT day, practised_seconds, sentences_passed FROM practice_days"
                                 " WHERE day BETWEEN ? AND ?"));
    query.addBindValue(dayKey(first));
    query.addBindValue(dayKey(last));
    if (!run(query))
        return days;
    while (query.next()) {
        // Each row is placed by its distance from first: a row for the third day of the range
        // lands at offset 2; rows that fail to parse or fall outside are skipped.
        const qint64 offset = first.daysTo(QDate::fromString(query.value(0).toString(), Qt::ISODate));
        if (offset >= 0 && offset < days.size()) {
            days[int(offset)].practisedSeconds = query.value(1).toInt();
            days[int(offset)].sentencesPassed = query.value(2).toInt();
        }
    }
    return days;
}

int LearningRecord::streak(const QDate& today) const
{
    if (!isOpen())
        return 0;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    // Only days with some time, passed sentence or attempt count towards a streak.
    query.prepare(QStringLiteral("SELECT day FROM practice_days WHERE day <= ?"
                                 " AND (practised_seconds > 0 OR sentences_passed > 0 OR attempts > 0)"
                                 " ORDER BY day DESC"));
    query.addBindValue(dayKey(today));
    if (!run(query))
        return 0;
    int count = 0;
    // Today without practice yet does not break the streak that ended yesterday.
    QDate expected = today;
    while (query.next()) {
        const QDate day = QDate::fromString(query.value(0).toString(), Qt::ISODate);
        // When the newest day with practice is yesterday, the count starts from yesterday instead;
        // if it is two days ago, the first row fails the check below and the streak is 0.
        if (count == 0 && day == today.addDays(-1) && expected == today)
            expected = day;
        // Rows come newest first, so the first gap ends the run: practice today, yesterday and
        // three days ago gives 2.
        if (day != expected)
            break;
        ++count;
        expected = expected.addDays(-1);
    }
    return count;
}
