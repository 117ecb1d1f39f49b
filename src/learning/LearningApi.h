#pragma once

#include "learning/LearningRecord.h"

#include <QObject>
#include <QString>

#include <memory>

// What the pages call to keep the learner's record and to run review, published to the main
// page as "LearningApi". Sentences travel as JSON objects
//   {"articleId", "index", "text", "startMs", "endMs", "mediaSource", "articleTitle"}
// and answers come back as JSON texts; times follow the program's clock.
class LearningApi : public QObject
{
    Q_OBJECT
public:
    LearningApi(const QString& recordPath, QObject* parent = nullptr);
    ~LearningApi() override;

    LearningRecord& record() { return *m_record; }

signals:
    // The number of sentences due now changed because of a write.
    void dueCountChanged(int count);

public slots:
    void recordHeard(const QString& sentence);
    // score 0..1, hintLevel 0..5. Returns the sentence's record after the attempt, with its
    // next due date when it is in review; "" when nothing could be recorded.
    QString recordAttempt(const QString& sentence, double score, const QString& answer, int hintLevel);
    QString markUnclear(const QString& sentence, bool unclear);
    void addPracticeTime(const QString& articleId, int seconds);

    int dueCount();
    // The sentences due now, earliest first, as a JSON array of records.
    QString dueSentences();
    QString sentenceRecord(const QString& articleId, int index);
    // {"days": [{"day", "minutes", "passed"}…] for the last `days` days ending today, "streak"}.
    QString progress(int days);

private:
    void announceDueCount();

    std::unique_ptr<LearningRecord> m_record;
    int m_lastDueCount = -1;
};
