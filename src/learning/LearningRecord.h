#pragma once

#include "learning/FsrsScheduler.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// A sentence as the pages identify and play it.
struct SentenceRef
{
    QString articleId;
    int index = -1;
    QString text;
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString mediaSource;
    QString articleTitle;
};

// Everything recorded about one sentence.
struct SentenceRecord
{
    SentenceRef sentence;
    int heardCount = 0;
    int attemptCount = 0;
    std::optional<double> bestScore;
    std::optional<double> lastScore;
    QString lastAnswer;
    int hintsUsed = 0;
    qint64 lastPractised = 0; // seconds since the epoch; 0 when never
    bool unclear = false;
    bool inReview = false;
    ReviewCard card;
};

struct PracticeDay
{
    QDate day;
    int practisedSeconds = 0;
    int sentencesPassed = 0;
};

struct ArticleProgress
{
    int practisedSeconds = 0;
    int sentencesPassed = 0;
};

// The learner's record in an SQLite file: per sentence how often it was heard and tried, its
// scores and its place in spaced review; per article and per day the time practised and the
// sentences passed. The schema is created and brought up to date on opening. A file that
// cannot be read is moved aside and a new record started, so a damaged file never stops the
// program. Every write is one transaction. Times are seconds since the epoch; days are the
// learner's local calendar days.
class LearningRecord
{
public:
    // The schema version this build writes (SQLite's user_version).
    static constexpr int SchemaVersion = 2;

    // A dictation answer at or above this score passes the sentence.
    static constexpr double PassingScore = 0.9;

    explicit LearningRecord(const QString& filePath);
    ~LearningRecord();
    LearningRecord(const LearningRecord&) = delete;
    LearningRecord& operator=(const LearningRecord&) = delete;

    bool isOpen() const;
    QString filePath() const { return m_filePath; }
    // Where a damaged file was moved on opening; empty when none was.
    QString movedAsidePath() const { return m_movedAside; }

    bool recordHeard(const SentenceRef& sentence, qint64 now);
    // Records a dictation attempt (score 0..1, hint level 0..5) and, when the sentence is or
    // now comes into review, schedules it. Returns the record after the attempt.
    std::optional<SentenceRecord> recordAttempt(const SentenceRef& sentence, double score,
                                                const QString& answer, int hintLevel, qint64 now);
    // Sets or clears the "couldn't catch it" mark; setting it puts the sentence into review as
    // due now (it was not recalled).
    std::optional<SentenceRecord> markUnclear(const SentenceRef& sentence, bool unclear, qint64 now);
    bool addPracticeTime(const QString& articleId, int seconds, qint64 now);

    std::optional<SentenceRecord> sentence(const QString& articleId, int index) const;
    // Sentences in review due at now, earliest first.
    QList<SentenceRecord> dueSentences(qint64 now, int limit = 500) const;
    int dueCount(qint64 now) const;
    ArticleProgress articleProgress(const QString& articleId) const;
    // One entry per day from first to last, days without practice included.
    QList<PracticeDay> practiceDays(const QDate& first, const QDate& last) const;
    // Consecutive days with practice ending today, or yesterday when today has none yet.
    int streak(const QDate& today) const;

    static QDate localDay(qint64 seconds);

private:
    bool open();
    bool isReadable();
    bool migrate();
    void moveAside();
    bool ensureSentence(const SentenceRef& sentence);
    bool addToDay(const QString& articleId, qint64 now, int seconds, int passed);
    std::optional<SentenceRecord> scheduleReview(const SentenceRef& sentence, ReviewRating rating,
                                                 qint64 now);

    QString m_filePath;
    QString m_connection;
    QString m_movedAside;
    FsrsScheduler m_scheduler;
};
