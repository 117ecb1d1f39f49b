/*
 * Turns the pages' JSON calls into calls on a LearningRecord and turns its answers back into
 * compact JSON text. Each sentence slot parses the sentence object into a SentenceRef, stamps the
 * write with the program clock's time, and serialises the returned SentenceRecord, answering ""
 * when parsing or the write fails. Attempts and "unclear" marks can move due dates, so after them
 * the due count is re-read and dueCountChanged fires only when it differs from the count last
 * seen. dueCount() also refreshes that remembered count, so the signal reports only changes since
 * the page last asked.
 */
#include "learning/LearningApi.h"

#include "net/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// One report covers at most this much practice; anything longer is a page left running.
constexpr int LongestPracticeReport = 600;

// Every write and due query takes its time from the program's Clock, so "now" is the same source
// for stamping practice and for deciding what is due.
qint64 now()
{
    return Clock::current().secondsSinceEpoch();
}

// Malformed JSON yields an empty object, whose missing articleId and index (defaulting to -1)
// reject it. Going through toVariant lets a numeric articleId such as 12 arrive as the text "12".
// Missing times become 0.
std::optional<SentenceRef> parseSentence(const QString& text)
{
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    SentenceRef ref;
    ref.articleId = object.value(QStringLiteral("articleId")).toVariant().toString();
    ref.index = object.value(QStringLiteral("index")).toInt(-1);
    if (ref.articleId.isEmpty() || ref.index < 0)
        return std::nullopt;
    ref.text = object.value(QStringLiteral("text")).toString();
    ref.startMs = qint64(object.value(QStringLiteral("startMs")).toDouble());
    ref.endMs = qint64(object.value(QStringLiteral("endMs")).toDouble());
    ref.mediaSource = object.value(QStringLiteral("mediaSource")).toString();
    ref.articleTitle = object.value(QStringLiteral("articleTitle")).toString();
    return ref;
}

QJsonObject toJson(const SentenceRecord& record)
{
    // Times go out as doubles because JSON numbers are doubles; a qint64 key would not convert
    // implicitly.
    QJsonObject object{
        {QStringLiteral("articleId"), record.sentence.articleId},
        {QStringLiteral("index"), record.sentence.index},
        {QStringLiteral("text"), record.sentence.text},
        {QStringLiteral("startMs"), double(record.sentence.startMs)},
        {QStringLiteral("endMs"), double(record.sentence.endMs)},
        {QStringLiteral("mediaSource"), record.sentence.mediaSource},
        {QStringLiteral("articleTitle"), record.sentence.articleTitle},
        {QStringLiteral("heard"), record.heardCount},
        {QStringLiteral("attempts"), record.attemptCount},
        {QStringLiteral("lastAnswer"), record.lastAnswer},
        {QStringLiteral("hints"), record.hintsUsed},
        {QStringLiteral("unclear"), record.unclear},
        {QStringLiteral("inReview"), record.inReview},
    };
    // Scores are left out rather than sent as null when the sentence was never attempted.
    if (record.bestScore)
        object.insert(QStringLiteral("bestScore"), *record.bestScore);
    if (record.lastScore)
        object.insert(QStringLiteral("lastScore"), *record.lastScore);
    // The review fields are present only while the sentence is in review; dueDate is the local
    // calendar day of the due time.
    if (record.inReview) {
        object.insert(QStringLiteral("due"), double(record.card.due));
        object.insert(QStringLiteral("dueDate"),
                      LearningRecord::localDay(record.card.due).toString(Qt::ISODate));
        object.insert(QStringLiteral("scheduledDays"), record.card.scheduledDays);
        object.insert(QStringLiteral("reviews"), record.card.reviews);
    }
    return object;
}

QString toText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString toText(const std::optional<SentenceRecord>& record)
{
    // An absent record becomes "", the same answer the slots give for a rejected sentence.
    return record ? toText(toJson(*record)) : QString();
}

} // namespace

LearningApi::LearningApi(const QString& recordPath, QObject* parent) : QObject(parent)
{
    // The record's folder is created before LearningRecord opens the file, because SQLite does not
    // create missing directories.
    QDir().mkpath(QFileInfo(recordPath).absolutePath());
    m_record = std::make_unique<LearningRecord>(recordPath);
}

LearningApi::~LearningApi() = default;

void LearningApi::announceDueCount()
{
    const int count = m_record->dueCount(now());
    // m_lastDueCount starts at -1, so the first announcement always emits, even for a count of 0.
    if (count != m_lastDueCount) {
        m_lastDueCount = count;
        emit dueCountChanged(count);
    }
}

void LearningApi::recordHeard(const QString& sentence)
{
    if (const auto ref = parseSentence(sentence))
        m_record->recordHeard(*ref, now());
}

QString LearningApi::recordAttempt(const QString& sentence, double score, const QString& answer,
                                   int hintLevel)
{
    const auto ref = parseSentence(sentence);
    if (!ref)
        return QString();
    // The record is serialised before announcing, so a slot connected to dueCountChanged cannot
    // change what this call returns.
    const QString result = toText(m_record->recordAttempt(*ref, score, answer, hintLevel, now()));
    announceDueCount();
    return result;
}

QString LearningApi::markUnclear(const QString& sentence, bool unclear)
{
    const auto ref = parseSentence(sentence);
    if (!ref)
        return QString();
    const QString result = toText(m_record->markUnclear(*ref, unclear, now()));
    announceDueCount();
    return result;
}

void LearningApi::addPracticeTime(const QString& articleId, int seconds)
{
    // A longer report is cut to LongestPracticeReport seconds; zero or negative values pass on and
    // are refused by the record.
    m_record->addPracticeTime(articleId, std::min(seconds, LongestPracticeReport), now());
}

int LearningApi::dueCount()
{
    m_lastDueCount = m_record->dueCount(now());
    return m_lastDueCount;
}

QString LearningApi::dueSentences()
{
    QJsonArray due;
    for (const SentenceRecord& record : m_record->dueSentences(now()))
        due.append(toJson(record));
    return QString::fromUtf8(QJsonDocument(due).toJson(QJsonDocument::Compact));
}

QString LearningApi::sentenceRecord(const QString& articleId, int index)
{
    return toText(m_record->sentence(articleId, index));
}

QString LearningApi::progress(int days)
{
    // The range runs from today.addDays(1 - days) to today: days = 7 gives today minus 6 through
    // today, seven entries. A request outside 1..366 is pulled to the nearest bound.
    days = std::clamp(days, 1, 366);
    const QDate today = LearningRecord::localDay(now());
    QJsonArray list;
    for (const PracticeDay& day : m_record->practiceDays(today.addDays(1 - days), today)) {
        // Minutes keep one decimal: 125 seconds / 6 = 20.83, rounded to 21, divided by 10 gives
        // 2.1.
        list.append(QJsonObject{{QStringLiteral("day"), day.day.toString(Qt::ISODate)},
                                {QStringLiteral("minutes"), std::round(day.practisedSeconds / 6.0) / 10.0},
                                {QStringLiteral("passed"), day.sentencesPassed}});
    }
    return toText(QJsonObject{{QStringLiteral("days"), list},
                              {QStringLiteral("today"), today.toString(Qt::ISODate)},
                              {QStringLiteral("streak"), m_record->streak(today)}});
}
