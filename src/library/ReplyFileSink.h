#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTemporaryFile>

#include <memory>

class QNetworkReply;

// Takes the body of one download as it arrives, so that no reply is ever buffered whole in
// memory, whatever the server sends:
// - audio, video and zip bodies (and bodies of any unexpected type on the archive and media
//   requests) stream into a temporary file beside the article's file, which gets its final
//   name only after the reply ended without error, as long as it announced, and the file
//   passed its check (ArticleFileCheck);
// - JSON and image bodies are kept in memory up to a cap of a few megabytes; a longer body
//   aborts the reply with a logged line;
// - anything else (error pages, redirect bodies, unknown types) is read and dropped.
// A sink lives as a child of its reply.
class ReplyFileSink : public QObject
{
    Q_OBJECT
public:
    // What a request was made for: decides where an unexpected type goes.
    enum class Expected
    {
        Other,
        Archive,
        Media,
        Image,
    };

    static constexpr qint64 MaximumJsonBytes = 4 * 1024 * 1024;
    static constexpr qint64 MaximumImageBytes = 8 * 1024 * 1024;
    static constexpr qint64 MaximumArchiveBytes = 256ll * 1024 * 1024;
    // How much of a reply the network layer holds before it waits for the sink to read.
    static constexpr qint64 ReadBufferBytes = 1024 * 1024;

    // Watches a download from its start; articleId is empty for thumbnails.
    static void watch(QNetworkReply* reply, const QString& articleId, Expected expected);
    // The sink of reply; null for replies nobody watches (the web engine's own loads).
    static ReplyFileSink* of(const QNetworkReply* reply);

    // True when the whole body arrived: no reply error, no cap exceeded, and no fewer bytes
    // than the Content-Length announced.
    bool isWhole() const;
    // The body kept in memory (JSON, images); empty for streamed or dropped bodies.
    QByteArray body() const { return m_body; }
    // The article file the body streams into; empty when it does not stream.
    QString path() const { return m_path; }

    // Gives the streamed file its final name when the body is whole and the file passes its
    // check, replacing a stored file that fails the check (a stored file that passes is
    // kept). True when the final file now holds this reply's body.
    bool commit();
    // Drops the temporary file.
    void discard();

private:
    enum class Mode
    {
        Waiting,
        Drop,
        Keep,
        Stream,
    };

    ReplyFileSink(QNetworkReply* reply, const QString& articleId, Expected expected);
    void decide();
    void stream(const QString& path, Expected kind);
    void take();
    void fail(const char* reason);

    QPointer<QNetworkReply> m_reply;
    QString m_articleId;
    Expected m_expected;
    Mode m_mode = Mode::Waiting;
    Expected m_kind = Expected::Other; // of the streamed file
    qint64 m_cap = 0;
    qint64 m_received = 0;
    bool m_failed = false;
    QByteArray m_body;
    QString m_path;
    // The open temporary file; null once committed, discarded or failed.
    std::unique_ptr<QTemporaryFile> m_file;
};
