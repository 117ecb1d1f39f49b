/*
 * Runs an HTTP/1.1 test server on the loopback interface that answers each request with a canned
 * response looked up by method and target, and records every request it parses. incomingConnection
 * wraps each accepted socket, plain or TLS, in a ServerConnection owned by that socket. The
 * connection parses requests from its buffer, asks the server for a response through responseFor,
 * and streams the body in pieces paced either by the write backlog or by a timer. Pipelined
 * requests wait in the buffer until the current response is finished, and closed connections are
 * reported back through noteClosed.
 */
#include "LoopbackServer.h"

#include "support/HttpStatus.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>

namespace {

// Upper bound on bytes queued in the socket; sendPieces stops writing once it is reached and waits
// for bytesWritten, which is the only pacing when pieceIntervalMs is zero.
constexpr qint64 kWriteBacklog = 4 * 1024 * 1024;

// Serves the requests of one connection, one at a time.
class ServerConnection : public QObject
{
public:
    // The connection is a child of the socket, so deleting the socket on disconnect deletes the
    // connection with it.
    ServerConnection(LoopbackServer* server, QTcpSocket* socket, int id)
        : QObject(socket), m_server(server), m_socket(socket), m_id(id)
    {
        connect(socket, &QIODevice::readyRead, this, &ServerConnection::readRequests);
        // Backlog-paced streaming resumes here as the socket drains; timer-paced streaming is
        // driven by its own single-shot timer instead.
        connect(socket, &QIODevice::bytesWritten, this, [this] {
            if (m_streaming && m_response.pieceIntervalMs == 0)
                sendPieces();
        });
        // Clearing m_streaming makes a sendPieces call that is already pending write nothing more
        // before the socket goes away.
        connect(socket, &QAbstractSocket::disconnected, this, [this] {
            m_streaming = false;
            m_server->noteClosed(m_id);
            m_socket->deleteLater();
        });
    }

private:
    // Parses as many complete requests as the buffer holds, but only while no response is in
    // progress; the rest stay buffered until sendPieces clears m_busy and calls back here.
    void readRequests()
    {
        m_buffer += m_socket->readAll();
        while (!m_busy) {
            // A request head ends at the first blank line; until it arrives, wait for more data.
            const int end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Splitting on '\n' leaves a trailing '\r' on each line, which trimmed() removes
            // below.
            const QList<QByteArray> lines = m_buffer.left(end).split('\n');
            RecordedRequest request;
            request.connection = m_id;
            // Missing parts of the request line give an empty method or target through value().
            const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
            request.method = requestLine.value(0);
            request.target = requestLine.value(1);
            qint64 contentLength = 0;
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                // Lines without a colon, or starting with one, are skipped.
                if (colon <= 0)
                    continue;
                const QByteArray name = lines[i].left(colon).trimmed();
                const QByteArray value = lines[i].mid(colon + 1).trimmed();
                request.headers.append({name, value});
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    contentLength = value.toLongLong();
            }
            // The body must be fully buffered too: a head ending at index 100 with Content-Length
            // 5 needs 109 bytes before the request is taken. The body bytes are dropped, not
            // recorded.
            if (m_buffer.size() < end + 4 + contentLength)
                return;
            m_buffer.remove(0, end + 4 + int(contentLength));
            m_server->record(request);
            respond(request);
        }
    }

    void respond(const RecordedRequest& request)
    {
        // m_busy holds off further parsing until the response is fully sent; a silent response
        // never clears it, so nothing more is answered on this connection.
        m_busy = true;
        m_response = m_server->responseFor(request.method, request.target);
        if (m_response.silent)
            return;
        // A generatedSize of zero or more replaces the body with that many generated bytes.
        m_length = m_response.generatedSize >= 0 ? m_response.generatedSize : m_response.body.size();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(m_response.status) + ' ' +
                          reasonPhrase(m_response.status) + "\r\n";
        for (const auto& header : qAsConst(m_response.headers))
            head += header.first + ": " + header.second + "\r\n";
        // Content-Length always states the full length, even when closeAfter cuts the body short.
        head += "Content-Length: " + QByteArray::number(m_length) + "\r\nConnection: keep-alive\r\n\r\n";
        m_socket->write(head);

        m_sent = 0;
        // HEAD gets the headers with the full Content-Length but no body bytes.
        m_limit = request.method == "HEAD" ? 0 : m_length;
        // closeAfter truncates the body: a length of 1000 with closeAfter 300 sends 300 bytes and
        // then disconnects.
        if (m_response.closeAfter >= 0)
            m_limit = std::min(m_limit, m_response.closeAfter);
        m_streaming = true;
        sendPieces();
    }

    // Returns the next size bytes of the body, counted from m_sent.
    QByteArray piece(qint64 size) const
    {
        if (m_response.generatedSize < 0)
            return m_response.body.mid(int(m_sent), int(size));
        // The generated body repeats every 26 bytes, so pieces are cut from one prepared block.
        static const QByteArray pattern = [] {
            // The extra 26 bytes let a piece start at any offset from 0 to 25 and still take a
            // full megabyte from the block.
            QByteArray block(1024 * 1024 + 26, Qt::Uninitialized);
            for (int i = 0; i < block.size(); ++i)
                block[i] = LoopbackServer::generatedByte(i);
            return block;
        }();
        // generatedByte depends only on position modulo 26, so the block at offset m_sent % 26
        // matches the body at m_sent; m_sent 30 starts at offset 4, byte 'e'.
        const int offset = int(m_sent % 26);
        if (offset + size <= pattern.size())
            return pattern.mid(offset, int(size));
        // Pieces longer than the block are built byte by byte.
        QByteArray data(int(size), Qt::Uninitialized);
        for (int i = 0; i < data.size(); ++i)
            data[i] = LoopbackServer::generatedByte(m_sent + i);
        return data;
    }

    void sendPieces()
    {
        // Writes until the body is done, the connection is closed or the backlog is full; in the
        // last case the bytesWritten handler resumes.
        while (m_streaming && m_sent < m_limit && m_socket->bytesToWrite() < kWriteBacklog) {
            const QByteArray data = piece(std::min<qint64>(m_response.pieceSize, m_limit - m_sent));
            m_socket->write(data);
            m_sent += data.size();
            // Timer pacing sends one piece per call and schedules the next one only while bytes
            // remain.
            if (m_response.pieceIntervalMs > 0) {
                if (m_sent < m_limit)
                    QTimer::singleShot(m_response.pieceIntervalMs, this, &ServerConnection::sendPieces);
                return;
            }
        }
        // Returns early while bytes remain, whether the next piece waits on the timer or on the
        // socket to drain.
        if (!m_streaming || m_sent < m_limit)
            return;
        m_streaming = false;
        // A truncated response ends by closing the connection, so the client receives fewer bytes
        // than Content-Length announced.
        if (m_limit < m_length && m_response.closeAfter >= 0) {
            m_socket->disconnectFromHost();
            return;
        }
        // Ready for the next request, which may already be in the buffer.
        m_busy = false;
        readRequests();
    }

    LoopbackServer* m_server;
    QTcpSocket* m_socket;
    int m_id;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_streaming = false;
    CannedResponse m_response;
    qint64 m_length = 0;
    qint64 m_limit = 0;
    qint64 m_sent = 0;
};

} // namespace

// Returns the value of the first header whose name matches case-insensitively, or an empty array
// when none does, so an empty value and a missing header look alike; hasHeader tells them apart.
QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    return std::any_of(headers.begin(), headers.end(), [&name](const auto& header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

CannedResponse CannedResponse::text(int status, const QByteArray& body)
{
    CannedResponse response;
    response.status = status;
    response.body = body;
    return response;
}

CannedResponse CannedResponse::redirect(int status, const QByteArray& location)
{
    CannedResponse response;
    response.status = status;
    // No body is set, so the response goes out with Content-Length 0.
    response.headers.append({"Location", location});
    return response;
}

LoopbackServer::LoopbackServer(QObject* parent) : QTcpServer(parent) {}

LoopbackServer::~LoopbackServer()
{
    // Open connections report their closing to the server, so they go while it is whole.
    const QList<QTcpSocket*> sockets = findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly);
    for (QTcpSocket* socket : sockets) {
        // Dropping the socket's signal connections keeps its deletion from running the
        // disconnected handler.
        socket->disconnect();
        delete socket;
    }
}

void LoopbackServer::useTls(const QSslCertificate& certificate, const QSslKey& key)
{
    m_tls = true;
    m_certificate = certificate;
    m_key = key;
}

bool LoopbackServer::start()
{
    // Port 0 lets the system choose a free port, read back through serverPort().
    return listen(QHostAddress::LocalHost, 0);
}

QString LoopbackServer::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(serverPort());
}

QString LoopbackServer::url(const QString& target) const
{
    return (m_tls ? QStringLiteral("https://") : QStringLiteral("http://")) + hostAndPort() + target;
}

void LoopbackServer::setResponse(const QByteArray& method, const QByteArray& target,
                                 const CannedResponse& response)
{
    // Responses are keyed by method and target joined by a space; setting the same pair again
    // replaces the earlier response.
    m_responses.insert(method + ' ' + target, response);
}

CannedResponse LoopbackServer::responseFor(const QByteArray& method, const QByteArray& target) const
{
    // Unknown pairs get a 404 whose body is "not found".
    return m_responses.value(method + ' ' + target, CannedResponse::text(404, "not found"));
}

void LoopbackServer::record(const RecordedRequest& request)
{
    m_requests.append(request);
    emit requestReceived();
}

void LoopbackServer::noteClosed(int connection)
{
    m_closed.insert(connection);
    emit connectionClosed(connection);
}

char LoopbackServer::generatedByte(qint64 position)
{
    // Position 0 gives 'a', 25 gives 'z', and 26 gives 'a' again.
    return static_cast<char>('a' + position % 26);
}

void LoopbackServer::incomingConnection(qintptr socketDescriptor)
{
    QTcpSocket* socket = nullptr;
    if (m_tls) {
        auto tlsSocket = new QSslSocket(this);
        tlsSocket->setSocketDescriptor(socketDescriptor);
        tlsSocket->setLocalCertificate(m_certificate);
        tlsSocket->setPrivateKey(m_key);
        tlsSocket->startServerEncryption();
        socket = tlsSocket;
    } else {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(socketDescriptor);
    }
    // Connection ids start at 1 and rise with each accepted connection.
    new ServerConnection(this, socket, ++m_connections);
}

// Unsets the usual proxy variables in both cases, so proxy settings taken from the environment do
// not route requests away from the loopback servers.
void clearProxyEnvironment()
{
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
}
