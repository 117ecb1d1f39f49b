/*
 * Checks the scheduler against a JSON fixture of reference vectors and against a table of attempt
 * ratings. initTestCase loads the fixture once into m_vectors, and each later test reads its own
 * section: the weights and retention, the retrievability points and the review sequences. The
 * replay carries the card returned by each review into the next one, so it checks the state kept
 * between reviews and not just single steps. The rating rows check how a score and a hint count
 * map to a rating, and whether the sentence must come back.
 */
#include "learning/FsrsScheduler.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// Replays review histories scheduled by the reference implementation (fixture made by
// tests/learning/fsrs/generate-vectors.mjs) and checks that every step lands on the same
// memory state and the same due time.
class FsrsSchedulerTest : public QObject
{
    Q_OBJECT

private:
    QJsonObject m_vectors;

private slots:
    void initTestCase()
    {
        QFile file(TestEnvironment::dataPath(QStringLiteral("learning/fsrs-vectors.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_vectors = QJsonDocument::fromJson(file.readAll()).object();
        // A missing or unparsable file gives an empty object, so this stops the run before the
        // tests compare against nothing.
        QVERIFY(!m_vectors.isEmpty());
    }

    void usesTheReferenceParameters()
    {
        const QJsonObject parameters = m_vectors.value(QStringLiteral("parameters")).toObject();
        const QJsonArray w = parameters.value(QStringLiteral("w")).toArray();
        QCOMPARE(w.size(), FsrsScheduler::ParameterCount);
        // Each built-in default weight must match the fixture's weight at the same position.
        for (int i = 0; i < w.size(); ++i)
            QCOMPARE(FsrsScheduler::defaultParameters()[size_t(i)], w.at(i).toDouble());
        QCOMPARE(parameters.value(QStringLiteral("requestRetention")).toDouble(), 0.9);
    }

    void retrievabilityFollowsTheForgettingCurve()
    {
        const FsrsScheduler scheduler;
        for (const QJsonValue& value : m_vectors.value(QStringLiteral("retrievability")).toArray()) {
            const QJsonObject point = value.toObject();
            QCOMPARE(scheduler.retrievability(point.value(QStringLiteral("days")).toDouble(),
                                              point.value(QStringLiteral("stability")).toDouble()),
                     point.value(QStringLiteral("value")).toDouble());
        }
    }

    void replaysTheReferenceHistories()
    {
        const FsrsScheduler scheduler;
        const QJsonArray sequences = m_vectors.value(QStringLiteral("sequences")).toArray();
        QVERIFY(sequences.size() >= 20);
        int steps = 0;
        for (int s = 0; s < sequences.size(); ++s) {
            ReviewCard card;
            const QJsonArray history = sequences.at(s).toObject().value(QStringLiteral("steps")).toArray();
            for (int i = 0; i < history.size(); ++i) {
                const QJsonObject step = history.at(i).toObject();
                // Fixture times are in milliseconds and review takes seconds. Integer division
                // drops the fraction, so 86400500 ms becomes 86400 s.
                const qint64 now = qint64(step.value(QStringLiteral("reviewMs")).toDouble()) / 1000;
                const auto rating = ReviewRating(step.value(QStringLiteral("rating")).toInt());
                // The card starts default-constructed, and each step reviews the card that the
                // previous step returned.
                card = scheduler.review(card, rating, now);
                const QByteArray where = QByteArrayLiteral("sequence ") + QByteArray::number(s) +
                                         QByteArrayLiteral(" step ") + QByteArray::number(i);
                // Stability and difficulty may differ by less than 1e-7. Scheduled days, due time
                // and lapses must match exactly.
                QVERIFY2(qAbs(card.stability - step.value(QStringLiteral("stability")).toDouble()) < 1e-7,
                         where.constData());
                QVERIFY2(qAbs(card.difficulty - step.value(QStringLiteral("difficulty")).toDouble()) < 1e-7,
                         where.constData());
                QVERIFY2(card.scheduledDays == step.value(QStringLiteral("scheduledDays")).toInt(),
                         where.constData());
                // due holds whole seconds, so it is scaled to the fixture's milliseconds for the
                // exact comparison.
                QVERIFY2(card.due * 1000 == qint64(step.value(QStringLiteral("dueMs")).toDouble()),
                         where.constData());
                QVERIFY2(card.lapses == step.value(QStringLiteral("lapses")).toInt(), where.constData());
                ++steps;
            }
        }
        // Like the lower bound of 20 sequences, this keeps a cut-down fixture from passing with
        // little checked.
        QVERIFY(steps > 100);
    }

    // Rows sit just on either side of the 0.6 and 0.9 score thresholds, so moving a boundary
    // changes an expected rating.
    void ratesAttemptsByScoreAndHints_data()
    {
        QTest::addColumn<double>("score");
        QTest::addColumn<int>("hints");
        QTest::addColumn<int>("rating");
        QTest::addColumn<bool>("needsReview");
        QTest::newRow("nothing right") << 0.0 << 0 << int(ReviewRating::Again) << true;
        QTest::newRow("just below hard") << 0.59 << 0 << int(ReviewRating::Again) << true;
        QTest::newRow("hard") << 0.6 << 0 << int(ReviewRating::Hard) << true;
        QTest::newRow("just below good") << 0.89 << 0 << int(ReviewRating::Hard) << true;
        QTest::newRow("good") << 0.9 << 0 << int(ReviewRating::Good) << false;
        QTest::newRow("perfect") << 1.0 << 0 << int(ReviewRating::Easy) << false;
        // Three hints lower a perfect score from Easy to Good. Four or more hints rate it Again.
        QTest::newRow("perfect with a hint") << 1.0 << 3 << int(ReviewRating::Good) << false;
        QTest::newRow("perfect after hint 4") << 1.0 << 4 << int(ReviewRating::Again) << true;
        QTest::newRow("perfect after hint 5") << 1.0 << 5 << int(ReviewRating::Again) << true;
    }

    void ratesAttemptsByScoreAndHints()
    {
        QFETCH(double, score);
        QFETCH(int, hints);
        QFETCH(int, rating);
        QFETCH(bool, needsReview);
        QCOMPARE(int(ratingForAttempt(score, hints)), rating);
        // needsReview is true for exactly the Again and Hard rows of this table.
        QCOMPARE(attemptNeedsReview(score, hints), needsReview);
    }
};

QTEST_GUILESS_MAIN(FsrsSchedulerTest)
#include "tst_fsrsscheduler.moc"
