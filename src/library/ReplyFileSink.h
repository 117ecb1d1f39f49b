#pragma once

#include <QObject>
#include <QPointer>
#include <QSaveFile>

#include <memory>

class QNetworkReply;

// Streams the body of a download into a temporary file beside its final name as the data
// arrives, so a large video never sits whole in memory, and renames it only once the
// reply has finished without error: a cut or failed download leaves no file that counts
// as present. A sink lives as a child of its reply.
class ReplyFileSink : public QObject
{
    Q_OBJECT
public:
    // Watches a tagged download: once its headers announce a successful audio, video or zip
    // body, that body streams into the temporary file of the article's media or archive.
    // Nothing is written for an unsafe id or when the final file exists already.
    static void watch(QNetworkReply* reply, const QString& articleId);

    // The sink of reply that writes path, made now when none streams there yet (it then
    // takes whatever body the reply still holds). Null when the reply already streams
    // into another file.
    static ReplyFileSink* forPath(QNetworkReply* reply, const QString& path);

    QString path() const { return m_path; }

    // Takes the rest of the body and gives the file its final name, unless a file of that
    // name appeared meanwhile (a complete file is never replaced). True when the final
    // file now holds this reply's body.
    bool commit();
    // Drops the temporary file.
    void discard();

private:
    ReplyFileSink(QNetworkReply* reply, const QString& path);
    void start();
    void take();

    QPointer<QNetworkReply> m_reply;
    QString m_path;
    // The open temporary file; null once committed, discarded or failed.
    std::unique_ptr<QSaveFile> m_file;
};
