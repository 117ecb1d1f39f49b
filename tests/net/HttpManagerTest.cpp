/*
 * Exercises the HttpManager singleton against two local servers. m_service speaks TLS with a
 * certificate from the test authority and stands for the API host; m_files serves HEAD requests
 * and downloads over plain HTTP. initTestCase creates the authority and starts both servers once,
 * and init points the manager at m_service through environment variables before each test. Each
 * test registers canned responses by method and path, starts a request, waits with QTRY for its
 * callback, then reads back what the server recorded.
 */
#include "LoopbackServer.h"
#include "TestAuthority.h"

#include "net/HttpManager.h"
#include "net/Signing.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cctype>
#include <memory>

namespace {

// checkUpdate requests this path, so the tests register their answers at exactly this target.
const QByteArray kCheckVersion = "/api/v2/appsupport/CheckVersion";

struct Outcome
{
    // Set by the first result so a second result can be detected.
    bool called = false;
    bool ok = false;
    QString text;
};

HttpManager::ResultCallback recordInto(Outcome& outcome)
{
    // Captures the outcome by reference, so it must outlive the request; each test waits on called
    // before returning. The QVERIFY fails the test if the manager reports twice.
    return [&outcome](bool ok, const QString& text) {
        QVERIFY(!outcome.called);
        outcome = {true, ok, text};
    };
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    // A missing file reads as empty, like an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A request path made from the current data row's name.
QByteArray rowPath(const QByteArray& prefix)
{
    // For example, row "fast reply" gives "/api/sequence/fast-reply", so each row has its own path
    // and canned responses never leak between rows.
    QByteArray tag = QTest::currentDataTag();
    for (char& c : tag) {
        // isalnum takes an unsigned char value; a negative char from a UTF-8 tag would be out of
        // its range.
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '-';
    }
    return prefix + tag;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // True only if the whole content was written.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

// Needed so the reply types and their list can be used as test data columns.
Q_DECLARE_METATYPE(HttpManager::NetwordReplyType)
Q_DECLARE_METATYPE(QList<HttpManager::NetwordReplyType>)

class HttpManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void setupRequestTargetsServiceWithAgentHeaders();
    void getCallbackSequence_data();
    void getCallbackSequence();
    void headFindsRedirectTarget_data();
    void headFindsRedirectTarget();
    void checkUpdate_data();
    void checkUpdate();
    void checkUpdateRefusesUntrustedService();
    void downloadFollowsRedirect();
    void downloadKeepsUrlWithoutRedirect();
    void downloadReplacesTargetAndStaleTemporary();
    void downloadFailsWhenTemporaryCannotBeRemoved();
    void downloadFailure_data();
    void downloadFailure();
    void cancelDropsTransferWithoutResult();

private:
    QString target(const QString& name) const { return m_directory.filePath(name); }

    TestAuthority m_authority;
    LoopbackServer m_service;
    LoopbackServer m_files;
    QTemporaryDir m_directory;
};

void HttpManagerTest::initTestCase()
{
    // Proxy variables from the environment would otherwise route loopback requests elsewhere.
    clearProxyEnvironment();
    // Without a TLS backend none of the service tests could connect, so the run stops here with a
    // clear message.
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no working TLS backend");
    QVERIFY2(m_authority.create(), qPrintable(m_authority.error()));
    m_service.useTls(m_authority.serverCertificate(), m_authority.serverKey());
    QVERIFY(m_service.start());
    QVERIFY(m_files.start());
    QVERIFY(m_directory.isValid());
}

void HttpManagerTest::init()
{
    // Reset before every test because checkUpdateRefusesUntrustedService changes both variables.
    qputenv("MIRAVELA_API_HOST", m_service.hostAndPort().toUtf8());
    qputenv("MIRAVELA_CA_CERTIFICATES", m_authority.authorityPath().toUtf8());
}

void HttpManagerTest::setupRequestTargetsServiceWithAgentHeaders()
{
    QNetworkRequest request;
    HttpManager::instance()->setupRequest(QStringLiteral("/api/x?y=1"), request);

    QCOMPARE(request.url(),
             QUrl(QStringLiteral("https://") + m_service.hostAndPort() + QStringLiteral("/api/x?y=1")));
    QCOMPARE(request.header(QNetworkRequest::UserAgentHeader).toString(),
             QString::fromUtf8(userAgentString()));
    // The agent string goes out both as the standard User-Agent and as a raw agent header, with no
    // Authorization.
    QCOMPARE(request.rawHeader("DravoUserAgent"), userAgentString());
    QVERIFY(!request.hasRawHeader("Authorization"));
    QCOMPARE(HttpManager::instance(), HttpManager::instance());
}

void HttpManagerTest::getCallbackSequence_data()
{
    QTest::addColumn<CannedResponse>("response");
    QTest::addColumn<QList<HttpManager::NetwordReplyType>>("expected");
    QTest::addColumn<int>("status");

    // Every sequence ends with ReplyTimeout, which the test waits for. A 200 gives Finished then
    // Timeout; a 500 or a silent server puts Error first. The silent row has no HTTP status, so
    // status reads as 0.
    QTest::newRow("fast reply") << CannedResponse::text(200, "{}")
                                << QList<HttpManager::NetwordReplyType>{HttpManager::ReplyFinished,
                                                                        HttpManager::ReplyTimeout}
                                << 200;
    QTest::newRow("server error") << CannedResponse::text(500, "broken")
                                  << QList<HttpManager::NetwordReplyType>{HttpManager::ReplyError,
                                                                          HttpManager::ReplyFinished,
                                                                          HttpManager::ReplyTimeout}
                                  << 500;
    CannedResponse silent;
    silent.silent = true;
    QTest::newRow("slow reply") << silent
                                << QList<HttpManager::NetwordReplyType>{HttpManager::ReplyError,
                                                                        HttpManager::ReplyFinished,
                                                                        HttpManager::ReplyTimeout}
                                << 0;
}

void HttpManagerTest::getCallbackSequence()
{
    QFETCH(CannedResponse, response);
    QFETCH(QList<HttpManager::NetwordReplyType>, expected);
    QFETCH(int, status);
    const QByteArray path = rowPath("/api/sequence/");
    m_service.setResponse("GET", path, response);

    QList<HttpManager::NetwordReplyType> seen;
    QList<QNetworkReply*> replies;
    int statusAtTimeout = -1;
    HttpManager::instance()->get(
        QString::fromUtf8(path), [&](QNetworkReply* reply, HttpManager::NetwordReplyType type) {
            seen.append(type);
            replies.append(reply);
            if (type == HttpManager::ReplyTimeout)
                statusAtTimeout = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        });

    // The silent row has to wait out the manager's own timeout, hence the long limit.
    QTRY_VERIFY_WITH_TIMEOUT(seen.contains(HttpManager::ReplyTimeout), 20000);
    QCOMPARE(seen, expected);
    // Every callback must receive the same reply object.
    QCOMPARE(replies.count(replies.first()), replies.size());
    QCOMPARE(statusAtTimeout, status);
    const RecordedRequest received = m_service.requests().last();
    QCOMPARE(received.target, path);
    QCOMPARE(received.header("User-Agent"), userAgentString());
    QCOMPARE(received.header("DravoUserAgent"), userAgentString());
    QVERIFY(!received.hasHeader("Authorization"));
}

void HttpManagerTest::headFindsRedirectTarget_data()
{
    QTest::addColumn<CannedResponse>("response");
    QTest::addColumn<bool>("redirected");
    QTest::addColumn<QString>("expected");

    // A 301 or 302 returns its Location with ok true. %2F and %3D are lowered to %2f and %3d,
    // while other escapes such as %2B and %20 stay as they are.
    QTest::newRow("302 lowers escapes")
        << CannedResponse::redirect(302, "http://cdn.test/file%2Fa%3Db.exe?x=%2F%3D") << true
        << QStringLiteral("http://cdn.test/file%2fa%3db.exe?x=%2f%3d");
    QTest::newRow("301") << CannedResponse::redirect(301, "http://cdn.test/a%2F") << true
                         << QStringLiteral("http://cdn.test/a%2f");
    QTest::newRow("other escapes kept") << CannedResponse::redirect(302, "http://cdn.test/a%2Bb%20c") << true
                                        << QStringLiteral("http://cdn.test/a%2Bb%20c");
    QTest::newRow("200") << CannedResponse::text(200, "body") << false << QString();
    // Any other status, 307 included, gives ok false with the original URL as text.
    QTest::newRow("307 is not followed")
        << CannedResponse::redirect(307, "http://cdn.test/x") << false << QString();
    QTest::newRow("404") << CannedResponse::text(404, "missing") << false << QString();
}

void HttpManagerTest::headFindsRedirectTarget()
{
    QFETCH(CannedResponse, response);
    QFETCH(bool, redirected);
    QFETCH(QString, expected);
    const QByteArray path = rowPath("/head/");
    m_files.setResponse("HEAD", path, response);
    const QString url = m_files.url(QString::fromUtf8(path));

    Outcome outcome;
    HttpManager::instance()->head(url, recordInto(outcome));

    QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 20000);
    QCOMPARE(outcome.ok, redirected);
    QCOMPARE(outcome.text, redirected ? expected : url);
    const RecordedRequest received = m_files.requests().last();
    QCOMPARE(received.method, QByteArray("HEAD"));
    // Requests to the file server carry no agent header.
    QVERIFY(!received.hasHeader("DravoUserAgent"));
}

void HttpManagerTest::checkUpdate_data()
{
    QTest::addColumn<CannedResponse>("response");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");

    const QByteArray answer = R"({"version":"3.6.0","url":"http://cdn.test/lumo_update.exe"})";
    // A 200 body that is the no-update word as a quoted JSON string means no update: ok false,
    // empty text. The same word unquoted is passed through with ok true. A 500 fails with empty
    // text even with a valid body.
    QTest::newRow("no update") << CannedResponse::text(200, QStringLiteral("\"暂无更新\"").toUtf8()) << false
                               << QString();
    QTest::newRow("newer client") << CannedResponse::text(200, answer) << true << QString::fromUtf8(answer);
    QTest::newRow("server error") << CannedResponse::text(500, answer) << false << QString();
    QTest::newRow("no update word without quotes")
        << CannedResponse::text(200, QStringLiteral("暂无更新").toUtf8()) << true
        << QStringLiteral("暂无更新");
}

void HttpManagerTest::checkUpdate()
{
    QFETCH(CannedResponse, response);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    m_service.setResponse("GET", kCheckVersion, response);

    Outcome outcome;
    HttpManager::instance()->checkUpdate(recordInto(outcome));

    QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 20000);
    QCOMPARE(outcome.ok, ok);
    QCOMPARE(outcome.text, text);
    QCOMPARE(m_service.requests().last().target, kCheckVersion);
    QCOMPARE(m_service.requests().last().header("DravoUserAgent"), userAgentString());
}

void HttpManagerTest::checkUpdateRefusesUntrustedService()
{
    // A server of its own: a connection verified earlier would be reused without a new handshake.
    LoopbackServer untrusted;
    untrusted.useTls(m_authority.serverCertificate(), m_authority.serverKey());
    QVERIFY(untrusted.start());
    untrusted.setResponse("GET", kCheckVersion, CannedResponse::text(200, R"({"version":"9"})"));
    qputenv("MIRAVELA_API_HOST", untrusted.hostAndPort().toUtf8());
    // Without the test authority in the trusted certificates, the handshake fails before any HTTP
    // request is recorded.
    qunsetenv("MIRAVELA_CA_CERTIFICATES");

    Outcome outcome;
    HttpManager::instance()->checkUpdate(recordInto(outcome));

    QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 20000);
    QCOMPARE(outcome.ok, false);
    QVERIFY(untrusted.requests().isEmpty());
}

void HttpManagerTest::downloadFollowsRedirect()
{
    m_files.setResponse("HEAD", "/latest",
                        CannedResponse::redirect(302, m_files.url("/file%2Fa%3Db.exe").toUtf8()));
    // The URL parser writes escapes in upper case again, so the lowered target reaches the
    // server in its usual form.
    m_files.setResponse("GET", "/file%2Fa%3Db.exe", CannedResponse::text(200, "installer"));
    const QString path = target(QStringLiteral("redirected.exe"));
    // m_files is shared by all tests, so only requests after this count are this download's.
    const int before = m_files.requests().size();

    Outcome outcome;
    HttpManager::instance()->downloadFile(
        m_files.url(QStringLiteral("/latest")), path, [](qint64, qint64) {}, recordInto(outcome));

    QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 20000);
    QVERIFY(outcome.ok);
    // On success the text is the target path.
    QCOMPARE(outcome.text, path);
    QCOMPARE(fileContent(path), QByteArray("installer"));
    const QList<RecordedRequest> requests = m_files.requests().mid(before);
    QCOMPARE(requests.size(), 2);
    // A HEAD first looks for a redirect, then the GET fetches the redirect target.
    QCOMPARE(requests[0].method + ' ' + requests[0].target, QByteArray("HEAD /latest"));
    QCOMPARE(requests[1].method + ' ' + requests[1].target, QByteArray("GET /file%2Fa%3Db.exe"));
}

void HttpManagerTest::downloadKeepsUrlWithoutRedirect()
{
    CannedResponse file;
    // 3 MiB + 17 = 3145745 bytes, so the end does not fall on a round piece boundary.
    file.generatedSize = 3 * 1024 * 1024 + 17;
    m_files.setResponse("HEAD", "/plain.bin", file);
    m_files.setResponse("GET", "/plain.bin", file);
    const QString path = target(QStringLiteral("plain.bin"));

    QList<QPair<qint64, qint64>> steps;
    Outcome outcome;
    HttpManager::instance()->downloadFile(
        m_files.url(QStringLiteral("/plain.bin")), path,
        [&steps](qint64 received, qint64 total) {
            steps.append({received, total});
        },
        recordInto(outcome));

    QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 20000);
    QVERIFY(outcome.ok);
    const QList<RecordedRequest> requests = m_files.requests();
    // With no redirect, the HEAD is followed by a GET of the same URL.
    QCOMPARE(requests[requests.size() - 2].method, QByteArray("HEAD"));
    QCOMPARE(requests.last().method, QByteArray("GET"));
    QCOMPARE(requests.last().target, QByteArray("/plain.bin"));
    const QByteArray content = fileContent(path);
    QCOMPARE(content.size(), int(file.generatedSize));
    // Every 4099th byte is compared with the server's generator instead of the whole 3 MiB.
    for (int i = 0; i < content.size(); i += 4099)
        QCOMPARE(content[i], LoopbackServer::generatedByte(i));
    QVERIFY(!steps.isEmpty());
    // The final progress step reports the full size for both received and total, and received
    // never goes down.
    QCOMPARE(steps.last(), qMakePair(file.generatedSize, file.generatedSize));
    for (int i = 1; i < steps.size(); ++i)
        QVERIFY(steps[i].first >= steps[i - 1].first);
}

void HttpManagerTest::downloadReplacesTargetAndStaleTemporary()
{
    m_files.setResponse("GET", "/fresh.exe", CannedResponse::text(200, "fresh"));
    const QString path = target(QStringLiteral("fresh.exe"));
    QVERIFY(writeFile(path, "earlier installer"));
    // The stale temporary is longer than the new body, so content left over from it would show in
    // the result.
    QVERIFY(writeFile(path + QStringLiteral(".tmp"), "stale partial download that is longer"));

    Outcome outcome;
    HttpManager::instance()->downloadFile(
        m_files.url(QStringLiteral("/fresh.exe")), path, [](qint64, qint64) {}, recordInto(outcome));

    QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 20000);
    QVERIFY(outcome.ok);
    // Exactly "fresh" shows the target was replaced and the old temporary was not reused.
    QCOMPARE(fileContent(path), QByteArray("fresh"));
    QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));
}

void HttpManagerTest::downloadFailsWhenTemporaryCannotBeRemoved()
{
    m_files.setResponse("GET", "/blocked.exe", CannedResponse::text(200, "new"));
    const QString path = target(QStringLiteral("blocked.exe"));
    QVERIFY(writeFile(path, "earlier"));
    // A folder in the way of the temporary file cannot be removed like a file.
    QVERIFY(QDir().mkpath(path + QStringLiteral(".tmp/inside")));
    const int before = m_files.requests().size();

    Outcome outcome;
    HttpManager::instance()->downloadFile(
        m_files.url(QStringLiteral("/blocked.exe")), path, [](qint64, qint64) {}, recordInto(outcome));

    QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 20000);
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.text, QStringLiteral("Cannot Write File"));
    // The earlier file stays untouched when the download cannot start.
    QCOMPARE(fileContent(path), QByteArray("earlier"));
    // Only the HEAD went out.
    QCOMPARE(m_files.requests().size(), before + 1);
}

void HttpManagerTest::downloadFailure_data()
{
    QTest::addColumn<CannedResponse>("response");

    CannedResponse cut;
    // 512 KiB is sent in 16 KiB pieces, and the connection closes after 100 KiB.
    cut.body = QByteArray(512 * 1024, 'x');
    cut.pieceSize = 16 * 1024;
    cut.closeAfter = 100 * 1024;
    QTest::newRow("connection lost mid-transfer") << cut;
    QTest::newRow("not found") << CannedResponse::text(404, "missing");
    QTest::newRow("server error") << CannedResponse::text(500, "broken");
}

void HttpManagerTest::downloadFailure()
{
    QFETCH(CannedResponse, response);
    const QByteArray path = rowPath("/failing/");
    m_files.setResponse("GET", path, response);
    const QString file = target(QStringLiteral("failing.exe"));
    QVERIFY(writeFile(file, "earlier installer"));

    Outcome outcome;
    HttpManager::instance()->downloadFile(
        m_files.url(QString::fromUtf8(path)), file, [](qint64, qint64) {}, recordInto(outcome));

    QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 20000);
    QVERIFY(!outcome.ok);
    QVERIFY(!outcome.text.isEmpty());
    // Whatever the failure, the earlier file survives and no temporary is left behind.
    QCOMPARE(fileContent(file), QByteArray("earlier installer"));
    QVERIFY(!QFile::exists(file + QStringLiteral(".tmp")));
}

void HttpManagerTest::cancelDropsTransferWithoutResult()
{
    CannedResponse slow;
    // 8 MiB in 32 KiB pieces every 5 ms takes at least about 1.3 s, so the transfer is still
    // running at the first progress step.
    slow.generatedSize = 8 * 1024 * 1024;
    slow.pieceSize = 32 * 1024;
    slow.pieceIntervalMs = 5;
    m_files.setResponse("GET", "/slow.exe", slow);
    const QString path = target(QStringLiteral("slow.exe"));
    QVERIFY(writeFile(path, "earlier"));

    int steps = 0;
    bool temporarySeen = false;
    Outcome outcome;
    HttpManager::instance()->downloadFile(
        m_files.url(QStringLiteral("/slow.exe")), path,
        [&](qint64, qint64) {
            // Cancelling at the first progress step also records that the temporary file already
            // exists mid-transfer.
            if (++steps == 1) {
                temporarySeen = QFile::exists(path + QStringLiteral(".tmp"));
                HttpManager::instance()->cancel();
            }
        },
        recordInto(outcome));

    QTRY_VERIFY_WITH_TIMEOUT(steps > 0, 20000);
    const int connection = m_files.requests().last().connection;
    QCOMPARE(m_files.requests().last().target, QByteArray("/slow.exe"));
    // The dropped transfer closes its connection; the server sees that after the client has
    // finished with it.
    QTRY_VERIFY_WITH_TIMEOUT(m_files.isClosed(connection), 20000);
    QVERIFY(temporarySeen);
    // No further progress arrives after the cancel, and the temporary is removed while the target
    // keeps its old content.
    QCOMPARE(steps, 1);
    QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));
    QCOMPARE(fileContent(path), QByteArray("earlier"));
    QCoreApplication::processEvents();
    // Posted events and deferred deletions are flushed first, so a result sent while the reply is
    // torn down would already have arrived.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!outcome.called);
}

QTEST_GUILESS_MAIN(HttpManagerTest)
#include "HttpManagerTest.moc"
