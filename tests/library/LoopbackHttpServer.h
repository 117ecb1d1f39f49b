#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for the download tests: fixed responses by request
// target, each sent with Connection: close. Unknown targets get 404; a connection that does
// not speak plain HTTP (a TLS handshake) is closed at once.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Response
    {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Close the connection after this many body bytes (Content-Length still announces
        // the whole body): a download cut off mid-way.
        qint64 cutAfter = -1;
        // Send this many body bytes, then hold the rest until release().
        qint64 holdAfter = -1;
        // Announce no Content-Length: the body ends when the connection closes.
        bool omitContentLength = false;
        // A body of this many bytes: body, then filler bytes up to the size, written as the
        // client takes them (so the server itself holds no more than a chunk).
        qint64 generatedSize = -1;
        char filler = '\0';
    };
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names in lower case
    };

    explicit LoopbackHttpServer(QObject* parent = nullptr);

    bool listen();
    // "127.0.0.1:port"
    QString host() const;
    QString url(const QString& target) const;

    void setResponse(const QByteArray& target, const Response& response);
    // Sends the rest of every held response.
    void release();

    QList<Request> requests() const { return m_requests; }
    QList<Request> requestsFor(const QByteArray& target) const;

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Request& request);
    void generate(QTcpSocket* socket, qint64 remaining, char filler);

    QHash<QByteArray, Response> m_responses;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QPair<QPointer<QTcpSocket>, QByteArray>> m_held;
    QList<Request> m_requests;
    // Last, so its connections go before the state they use.
    QTcpServer m_server;
};
