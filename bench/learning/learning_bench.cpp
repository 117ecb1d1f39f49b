// The learning record with 50,000 recorded sentences, a fifth of them in review with due dates
// spread over the last and the next two months: computing the due list as the review view asks
// for it (goal < 100 ms) and recording one dictation attempt (goal < 5 ms).
//
//   build/bin/learning_bench
#include "learning/LearningApi.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kSentences = 50000;
constexpr int kSentencesPerArticle = 50;
constexpr qint64 kDay = 86400;

QString recordPath()
{
    static QTemporaryDir folder;
    return folder.filePath(QStringLiteral("learning.sqlite"));
}

// Writes the sentences straight into a record whose schema the record itself created.
void fillRecord()
{
    {
        LearningRecord created(recordPath());
    }
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        database.setDatabaseName(recordPath());
        database.open();
        database.transaction();
        QSqlQuery query(database);
        query.prepare(QStringLiteral(
            "INSERT INTO sentences (article_id, sentence_index, text, start_ms, end_ms, media_source, "
            "heard_count,"
            " attempt_count, best_score, last_score, last_answer, last_practised, due, stability, difficulty,"
            " last_review, scheduled_days, reviews) VALUES (?, ?, ?, ?, ?, ?, 3, 1, ?, ?, 'respuesta', ?, ?, "
            "2.5, 6,"
            " ?, 3, 1)"));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (int i = 0; i < kSentences; ++i) {
            const bool inReview = i % 5 == 0;
            const qint64 due = now + (i % 121 - 60) * kDay;
            query.addBindValue(QStringLiteral("article-%1").arg(i / kSentencesPerArticle));
            query.addBindValue(i % kSentencesPerArticle);
            query.addBindValue(QStringLiteral("Esta es la frase número %1 del artículo.").arg(i));
            query.addBindValue(i % kSentencesPerArticle * 4000);
            query.addBindValue(i % kSentencesPerArticle * 4000 + 3500);
            query.addBindValue(
                QStringLiteral("https://media.example/article-%1.mp3").arg(i / kSentencesPerArticle));
            query.addBindValue(inReview ? 0.5 : 1.0);
            query.addBindValue(inReview ? 0.5 : 1.0);
            query.addBindValue(now - kDay);
            query.addBindValue(inReview ? QVariant(due) : QVariant());
            query.addBindValue(now - 3 * kDay);
            query.exec();
        }
        database.commit();
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

LearningApi& api()
{
    static std::unique_ptr<LearningApi> api = [] {
        fillRecord();
        return std::make_unique<LearningApi>(recordPath());
    }();
    return *api;
}

// What the review view does when it opens: the badge's count and the due list as JSON.
void dueList(benchmark::State& state)
{
    LearningApi& learning = api();
    int due = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(learning.dueCount());
        const QString list = learning.dueSentences();
        due = int(QJsonDocument::fromJson(list.toUtf8()).array().size());
    }
    state.counters["dueNow"] = learning.dueCount();
    state.counters["listed"] = due;
}

// One dictation answer from the page: parse, transaction, schedule, the new due count.
void recordAttempt(benchmark::State& state)
{
    LearningApi& learning = api();
    int i = 0;
    for (auto _ : state) {
        const int sentence = (i++ * 7919) % kSentences;
        const QString ref = QString::fromUtf8(
            QJsonDocument(
                QJsonObject{{QStringLiteral("articleId"),
                             QStringLiteral("article-%1").arg(sentence / kSentencesPerArticle)},
                            {QStringLiteral("index"), sentence % kSentencesPerArticle},
                            {QStringLiteral("text"),
                             QStringLiteral("Esta es la frase número %1 del artículo.").arg(sentence)},
                            {QStringLiteral("startMs"), 0},
                            {QStringLiteral("endMs"), 3500}})
                .toJson(QJsonDocument::Compact));
        benchmark::DoNotOptimize(
            learning.recordAttempt(ref, i % 3 == 0 ? 0.5 : 0.95, QStringLiteral("respuesta"), 0));
    }
}

} // namespace

BENCHMARK(dueList)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(recordAttempt)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
