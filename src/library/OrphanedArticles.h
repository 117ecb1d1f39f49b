#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Article files in the data folder that no library record points to, left by a version that
// lost its records or by a crash. Nothing here deletes or changes a file: the learner decides.
class OrphanedArticles
{
public:
    // Complete and readable: the record the library gets back, rebuilt from the sentence file.
    struct Recoverable
    {
        QString id;
        QJsonObject record;
    };
    // Files of one article id that cannot be offered back, for the learner to delete.
    struct Unreadable
    {
        QString id;
        QStringList files; // full paths
        QString reason;    // for the learner, Chinese
    };

    // Looks at the ".zip", ".rar" and ".bin" files directly inside folder whose name is an
    // article id not among knownIds; every other file is left out.
    static OrphanedArticles scan(const QString& folder, const QSet<QString>& knownIds);

    const QList<Recoverable>& recoverable() const { return m_recoverable; }
    const QList<Unreadable>& unreadable() const { return m_unreadable; }
    bool isEmpty() const { return m_recoverable.isEmpty() && m_unreadable.isEmpty(); }

    // The record of a sentence file's content when it names articleId, empty otherwise.
    static QJsonObject recordFromSentenceData(const QByteArray& plain, const QString& articleId);

private:
    QList<Recoverable> m_recoverable;
    QList<Unreadable> m_unreadable;
};
