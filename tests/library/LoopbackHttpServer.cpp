/*
 * Serves canned HTTP responses one request per connection. accept wires each socket to readFrom,
 * which buffers bytes until the header block ends, parses and records the request, then calls
 * respond. respond picks the Response registered for the exact target and one of four delivery
 * modes: generated, cut, held, or whole. Held remainders wait in m_held until release, and
 * m_requests keeps every parsed request for requests and requestsFor. A response set with
 * setResponse applies only to requests parsed afterwards.
 */
#include "LoopbackHttpServer.h"

#include "support/HttpStatus.h"

#include <QTcpSocket>

#include <memory>

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
}

bool LoopbackHttpServer::listen()
{
    // Port 0 is implied, so the OS picks a free port; host and url read it back.
    return m_server.listen(QHostAddress::LocalHost);
}

QString LoopbackHttpServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
}

QString LoopbackHttpServer::url(const QString& target) const
{
    return QStringLiteral("http://") + host() + target;
}

void LoopbackHttpServer::setResponse(const QByteArray& target, const Response& response)
{
    m_responses.insert(target, response);
}

void LoopbackHttpServer::release()
{
    // The list is copied and cleared before writing; a QPointer turns null once its socket is
    // deleted, and those entries are skipped.
    const auto held = m_held;
    m_held.clear();
    for (const auto& [socket, rest] : held) {
        if (socket) {
            socket->write(rest);
            socket->disconnectFromHost();
        }
    }
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requestsFor(const QByteArray& target) const
{
    QList<Request> found;
    for (const Request& request : m_requests) {
        if (request.target == target)
            found.append(request);
    }
    return found;
}

void LoopbackHttpServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The buffer entry goes when the socket dies, so a later socket at a reused address starts
        // empty.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
    }
}

void LoopbackHttpServer::readFrom(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Every HTTP method starts with a letter, while a TLS handshake record does not, so such a
    // connection is aborted before any parsing.
    if (!buffer.isEmpty() && !QChar::isLetter(uint(uchar(buffer.at(0))))) {
        socket->abort();
        return;
    }
    // Only the header block is parsed; the buffer is then cleared, dropping any request body bytes
    // already received.
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.clear();
    // trimmed strips the trailing \r; value() yields empty for missing words, so a malformed
    // request line gets an empty target and a 404.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        // Lines without a colon, or starting with one, are skipped; a repeated header name keeps
        // its last value, since QMap::insert replaces.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    // Recorded before responding, so 404 requests also appear in requests().
    m_requests.append(request);
    respond(socket, request);
}

void LoopbackHttpServer::respond(QTcpSocket* socket, const Request& request)
{
    Response response;
    if (m_responses.contains(request.target))
        response = m_responses.value(request.target);
    else
        response.status = 404;

    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // With cutAfter or holdAfter, Content-Length still announces the full size.
    const qint64 size = response.generatedSize >= 0 ? response.generatedSize : response.body.size();
    if (!response.omitContentLength)
        head += "Content-Length: " + QByteArray::number(size) + "\r\n";
    head += "Connection: close\r\n\r\n";

    // Modes are tried in this order, so generatedSize overrides cutAfter and holdAfter, and
    // cutAfter overrides holdAfter.
    if (response.generatedSize >= 0) {
        socket->write(head + response.body);
        // body is sent as the prefix; e.g. generatedSize 1,000,000 with a 10-byte body leaves
        // 999,990 filler bytes to generate.
        generate(socket, response.generatedSize - response.body.size(), response.filler);
    } else if (response.cutAfter >= 0) {
        socket->write(head + response.body.left(int(response.cutAfter)));
        socket->disconnectFromHost();
    } else if (response.holdAfter >= 0) {
        socket->write(head + response.body.left(int(response.holdAfter)));
        // The connection stays open until release writes the rest and disconnects.
        m_held.append({socket, response.body.mid(int(response.holdAfter))});
    } else {
        socket->write(head + response.body);
        socket->disconnectFromHost();
    }
}

void LoopbackHttpServer::generate(QTcpSocket* socket, qint64 remaining, char filler)
{
    static constexpr qint64 ChunkSize = 256 * 1024;
    const QByteArray chunk(int(ChunkSize), filler);
    // Shared so the count survives in the lambda copy connected to bytesWritten.
    auto left = std::make_shared<qint64>(remaining);
    auto topUp = [socket, left, chunk] {
        // Keeps under 1 MiB queued: 999,990 bytes go out in the first call as three 262,144-byte
        // chunks and one of 213,558.
        while (*left > 0 && socket->bytesToWrite() < 4 * ChunkSize) {
            const qint64 count = qMin(*left, ChunkSize);
            socket->write(chunk.constData(), count);
            *left -= count;
        }
        // -1 marks completion so later bytesWritten signals do not disconnect again; a remaining
        // count of 0 disconnects at once.
        if (*left == 0) {
            *left = -1;
            socket->disconnectFromHost();
        }
    };
    // Using the socket as context drops the connection when the socket is destroyed.
    connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
}
