/*
 * Tests NetworkAccessManager against three loopback servers: one named by the service host
 * variable, one at another port, and one speaking TLS with a certificate from a test authority.
 * Each test builds the manager from a plain QNetworkAccessManager template, fetches through it
 * synchronously and checks either what a server recorded (the signed Authorization JSON, user
 * agent headers and cookie values) or what the manager took over from the template. init resets
 * the host and CA variables before every test, and ManualClock sets the seconds that expectedJson
 * puts into the timestamp.
 */
#include "LoopbackServer.h"
#include "TestAuthority.h"
#include "support/ManualClock.h"

#include "net/MyCookieJar.h"
#include "net/NetworkAccessManager.h"
#include "net/Signing.h"

#include <QNetworkDiskCache>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// All three servers answer GET on this target with the body "archive".
const QString kArchiveTarget = QStringLiteral("/api/v4/lumo/archive/42?type=0");

// The JSON inside an Authorization header, or an empty text when it is not one of ours.
QString authorizationJson(const QByteArray& header)
{
    // Headers with another scheme give an empty text; otherwise the rest is base64-decoded and
    // read as UTF-8.
    if (!header.startsWith("QYN "))
        return QString();
    return QString::fromUtf8(QByteArray::fromBase64(header.mid(4)));
}

// Answers every query with one fixed proxy, so the template's factory can be told apart from the
// manager's.
class FixedProxyFactory : public QNetworkProxyFactory
{
public:
    explicit FixedProxyFactory(const QNetworkProxy& proxy) : m_proxy(proxy) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery&) override { return {m_proxy}; }

private:
    QNetworkProxy m_proxy;
};

} // namespace

class NetworkAccessManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void signsServiceRequests();
    void sameSecondSameTimestamp();
    void cookiesFromTheServiceAreUsed();
    void firstTokenCookieWins();
    void otherHostsAreNotSigned_data();
    void otherHostsAreNotSigned();
    void configuredHostWithoutPortSignsEveryPort();
    void localFilesAreNotSigned();
    void untrustedCertificateFails();
    void certificateTrustedThroughConfiguration();
    void unreadableAuthorityFileAddsNothing();
    void takesCacheAndProxyFromTemplate();
    void proxyFactoryStaysWithTemplate();
    void startsWithEmptyJar();

private:
    std::unique_ptr<QNetworkReply> fetch(QNetworkAccessManager& manager, const QString& url);
    QString expectedJson(const LoopbackServer& server, const QString& target, qint64 seconds,
                         const QString& token = QString(), const QString& userid = QString()) const;

    TestAuthority m_authority;
    LoopbackServer m_service;
    LoopbackServer m_otherServer;
    LoopbackServer m_tlsService;
};

// Stops the whole run early when TLS is unavailable or the test authority cannot be created.
void NetworkAccessManagerTest::initTestCase()
{
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no working TLS backend");
    QVERIFY2(m_authority.create(), qPrintable(m_authority.error()));
    m_tlsService.useTls(m_authority.serverCertificate(), m_authority.serverKey());
    QVERIFY(m_service.start());
    QVERIFY(m_otherServer.start());
    QVERIFY(m_tlsService.start());
    for (LoopbackServer* server : {&m_service, &m_otherServer, &m_tlsService})
        server->setResponse("GET", kArchiveTarget.toUtf8(), CannedResponse::text(200, "archive"));
}

// Runs before each test function and undoes environment changes that earlier tests made.
void NetworkAccessManagerTest::init()
{
    qputenv("MIRAVELA_API_HOST", m_service.hostAndPort().toUtf8());
    qunsetenv("MIRAVELA_CA_CERTIFICATES");
}

std::unique_ptr<QNetworkReply> NetworkAccessManagerTest::fetch(QNetworkAccessManager& manager,
                                                               const QString& url)
{
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // Checking isFinished first avoids a 20-second wait when finished was emitted before the spy
    // existed.
    if (!reply->isFinished())
        finished.wait(20000);
    return reply;
}

QString NetworkAccessManagerTest::expectedJson(const LoopbackServer& server, const QString& target,
                                               qint64 seconds, const QString& token,
                                               const QString& userid) const
{
    // The URL carries an explicit port, which stays in the signed text.
    const QString pathText = QLatin1Char(':') + QString::number(server.serverPort()) + target;
    // Rebuilds the expected JSON from the same Signing helpers, so tests compare against it
    // instead of fixed signatures.
    return Signing::authorizationJson(
        {Signing::timestampText(seconds), token, urlSignature(Signing::salt(), pathText.toUtf8()), userid});
}

void NetworkAccessManagerTest::signsServiceRequests()
{
    ManualClock clock(1700000000);
    QNetworkAccessManager page;
    NetworkAccessManager manager(&page);
    // Counting first lets the check below ignore requests that earlier tests left on the shared
    // server.
    const int before = m_service.requests().size();

    const auto reply = fetch(manager, m_service.url(kArchiveTarget));

    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray("archive"));
    // The reply's request lists the headers the manager added, in this order.
    QCOMPARE(reply->request().rawHeaderList(),
             (QList<QByteArray>{"Authorization", "User-Agent", "DravoUserAgent"}));
    QCOMPARE(m_service.requests().size(), before + 1);
    const RecordedRequest received = m_service.requests().last();
    QCOMPARE(received.target, kArchiveTarget.toUtf8());
    const QString json = authorizationJson(received.header("Authorization"));
    // Checks the key order and the empty token at the start of the JSON, besides the full match
    // below.
    QVERIFY(json.startsWith(QStringLiteral("{\"t\":\"MTcxOTgyMDcxMQ==\",\"token\":\"\",\"urlsign\":\"")));
    QCOMPARE(json, expectedJson(m_service, kArchiveTarget, 1700000000));
    QCOMPARE(received.header("User-Agent"), userAgentString());
    QCOMPARE(received.header("DravoUserAgent"), userAgentString());
}

void NetworkAccessManagerTest::sameSecondSameTimestamp()
{
    ManualClock clock(1700000000);
    QNetworkAccessManager page;
    NetworkAccessManager manager(&page);

    // Two fetches in the same second must carry identical Authorization headers; moving the clock
    // one second on must change it.
    fetch(manager, m_service.url(kArchiveTarget));
    fetch(manager, m_service.url(kArchiveTarget));
    clock.set(1700000001);
    fetch(manager, m_service.url(kArchiveTarget));

    // Takes the last three recorded requests, which are the ones made here.
    const QList<RecordedRequest> requests = m_service.requests().mid(m_service.requests().size() - 3);
    QCOMPARE(requests[0].header("Authorization"), requests[1].header("Authorization"));
    QVERIFY(requests[1].header("Authorization") != requests[2].header("Authorization"));
    QCOMPARE(authorizationJson(requests[2].header("Authorization")),
             expectedJson(m_service, kArchiveTarget, 1700000001));
}

void NetworkAccessManagerTest::cookiesFromTheServiceAreUsed()
{
    ManualClock clock(1700000000);
    CannedResponse login = CannedResponse::text(200, "welcome");
    // Two Set-Cookie headers give the jar two cookies whose values fill token and userid in the
    // signed JSON.
    login.headers = {{"Set-Cookie", "token=abc123; Path=/"}, {"Set-Cookie", "userid=42; Path=/"}};
    m_service.setResponse("GET", "/login", login);
    QNetworkAccessManager page;
    NetworkAccessManager manager(&page);

    fetch(manager, m_service.url(QStringLiteral("/login")));
    fetch(manager, m_service.url(kArchiveTarget));

    QCOMPARE(
        authorizationJson(m_service.requests().last().header("Authorization")),
        expectedJson(m_service, kArchiveTarget, 1700000000, QStringLiteral("abc123"), QStringLiteral("42")));
    QCOMPARE(manager.myCookieJar()->allCookies().size(), 2);
    // The jar installed on the manager is the same object that myCookieJar returns.
    QCOMPARE(manager.cookieJar(), manager.myCookieJar());
}

void NetworkAccessManagerTest::firstTokenCookieWins()
{
    ManualClock clock(1700000000);
    QNetworkAccessManager page;
    NetworkAccessManager manager(&page);
    // Both cookies are named token and both paths cover /api, so the value first in the jar,
    // whichever that is, must be the one signed.
    QNetworkCookie wide("token", "first");
    wide.setPath(QStringLiteral("/"));
    QNetworkCookie narrow("token", "second");
    narrow.setPath(QStringLiteral("/api"));
    QVERIFY(manager.myCookieJar()->setCookiesFromUrl({wide, narrow},
                                                     QUrl(m_service.url(QStringLiteral("/api")))));
    QCOMPARE(manager.myCookieJar()->allCookies().size(), 2);
    const QByteArray firstInJar = manager.myCookieJar()->allCookies().first().value();

    fetch(manager, m_service.url(kArchiveTarget));

    QCOMPARE(authorizationJson(m_service.requests().last().header("Authorization")),
             expectedJson(m_service, kArchiveTarget, 1700000000, QString::fromUtf8(firstInJar)));
}

void NetworkAccessManagerTest::otherHostsAreNotSigned_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("server");

    QTest::newRow("other host name, same server") << QStringLiteral("http://localhost:%1") << 0;
    QTest::newRow("same host, other port") << QStringLiteral("http://127.0.0.1:%1") << 1;
}

void NetworkAccessManagerTest::otherHostsAreNotSigned()
{
    QFETCH(QString, url);
    QFETCH(int, server);
    LoopbackServer& target = server == 0 ? m_service : m_otherServer;
    QNetworkAccessManager page;
    NetworkAccessManager manager(&page);
    QNetworkCookie token("token", "secret");
    // A token in the jar must still not be sent to these hosts.
    manager.myCookieJar()->insertCookie(token);
    const int before = target.requests().size();

    const auto reply = fetch(manager, url.arg(target.serverPort()) + kArchiveTarget);

    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(target.requests().size(), before + 1);
    const RecordedRequest received = target.requests().last();
    QVERIFY(!received.hasHeader("Authorization"));
    QVERIFY(!received.hasHeader("DravoUserAgent"));
    // The server may still receive a User-Agent, but not the one the manager sets for the service.
    QVERIFY(received.header("User-Agent") != userAgentString());
}

void NetworkAccessManagerTest::configuredHostWithoutPortSignsEveryPort()
{
    qputenv("MIRAVELA_API_HOST", "127.0.0.1");
    QNetworkAccessManager page;
    NetworkAccessManager manager(&page);

    fetch(manager, m_otherServer.url(kArchiveTarget));

    QVERIFY(m_otherServer.requests().last().header("Authorization").startsWith("QYN "));
}

void NetworkAccessManagerTest::localFilesAreNotSigned()
{
    QTemporaryDir directory;
    QFile page(directory.filePath(QStringLiteral("index.html")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
    page.close();
    QNetworkAccessManager original;
    NetworkAccessManager manager(&original);

    const auto reply = fetch(manager, QUrl::fromLocalFile(page.fileName()).toString());

    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray("<html></html>"));
    // A file URL gets none of the three headers, not even User-Agent.
    QVERIFY(!reply->request().hasRawHeader("Authorization"));
    QVERIFY(!reply->request().hasRawHeader("DravoUserAgent"));
    QVERIFY(!reply->request().hasRawHeader("User-Agent"));
}

void NetworkAccessManagerTest::untrustedCertificateFails()
{
    qputenv("MIRAVELA_API_HOST", m_tlsService.hostAndPort().toUtf8());
    QNetworkAccessManager page;
    NetworkAccessManager manager(&page);
    const int before = m_tlsService.requests().size();

    const auto reply = fetch(manager, m_tlsService.url(kArchiveTarget));

    // The authority is not trusted without configuration, so the handshake fails and the server
    // records no request.
    QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
    QCOMPARE(m_tlsService.requests().size(), before);
}

void NetworkAccessManagerTest::certificateTrustedThroughConfiguration()
{
    qputenv("MIRAVELA_API_HOST", m_tlsService.hostAndPort().toUtf8());
    // Pointing the CA variable at the authority file makes the TLS server's certificate trusted.
    qputenv("MIRAVELA_CA_CERTIFICATES", m_authority.authorityPath().toUtf8());
    ManualClock clock(1700000000);
    QNetworkAccessManager page;
    NetworkAccessManager manager(&page);

    const auto reply = fetch(manager, m_tlsService.url(kArchiveTarget));

    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray("archive"));
    // The negotiated protocol must be TLS 1.2 or newer.
    QCOMPARE(reply->sslConfiguration().sessionProtocol() >= QSsl::TlsV1_2, true);
    QCOMPARE(authorizationJson(m_tlsService.requests().last().header("Authorization")),
             expectedJson(m_tlsService, kArchiveTarget, 1700000000));
}

void NetworkAccessManagerTest::unreadableAuthorityFileAddsNothing()
{
    QTemporaryDir directory;
    // The file does not exist, so no authority is added and the handshake fails as if nothing were
    // configured.
    qputenv("MIRAVELA_CA_CERTIFICATES", directory.filePath(QStringLiteral("missing.pem")).toUtf8());
    QNetworkAccessManager page;
    NetworkAccessManager manager(&page);

    // The warning must come during the fetch below, since the manager was built before this line;
    // QTest fails the test if the message never appears.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^No certificate authorities read from")));
    const auto reply = fetch(manager, m_tlsService.url(kArchiveTarget));

    QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
}

void NetworkAccessManagerTest::takesCacheAndProxyFromTemplate()
{
    QTemporaryDir directory;
    auto original = std::make_unique<QNetworkAccessManager>();
    auto cache = new QNetworkDiskCache();
    cache->setCacheDirectory(directory.path());
    // The cache starts without a parent and must end up owned by the new manager, so it outlives
    // the template.
    original->setCache(cache);
    const QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.test"), 3128);
    original->setProxy(proxy);

    NetworkAccessManager manager(original.get());
    // The page deletes the manager it came with once it has the new one.
    original.reset();

    QCOMPARE(manager.cache(), cache);
    QCOMPARE(cache->parent(), &manager);
    QCOMPARE(manager.proxy(), proxy);
    // Taking a plain proxy leaves the new manager without a proxy factory.
    QVERIFY(manager.proxyFactory() == nullptr);
}

void NetworkAccessManagerTest::proxyFactoryStaysWithTemplate()
{
    const QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("factory.test"), 8080);
    auto original = std::make_unique<QNetworkAccessManager>();
    auto factory = new FixedProxyFactory(proxy);
    original->setProxyFactory(factory);

    auto manager = std::make_unique<NetworkAccessManager>(original.get());
    const QNetworkProxyQuery query(QUrl(QStringLiteral("http://example.com/")));
    QVERIFY(manager->proxyFactory() != nullptr);
    // The manager holds a factory of its own, distinct from the template's, that answers with the
    // template's proxy while the template lives.
    QVERIFY(manager->proxyFactory() != factory);
    QCOMPARE(manager->proxyFactory()->queryProxy(query), QList<QNetworkProxy>{proxy});

    // Each manager deletes only its own factory; the new one falls back to the application's.
    original.reset();
    // With the template gone, the manager's factory answers like the application-wide default.
    QCOMPARE(manager->proxyFactory()->queryProxy(query), QNetworkProxyFactory::proxyForQuery(query));
    manager.reset();
}

void NetworkAccessManagerTest::startsWithEmptyJar()
{
    QNetworkAccessManager original;
    // This cookie must not carry over into the new manager's jar.
    original.cookieJar()->insertCookie(QNetworkCookie("token", "old"));

    NetworkAccessManager manager(&original);

    QVERIFY(manager.myCookieJar() != nullptr);
    QVERIFY(manager.myCookieJar()->allCookies().isEmpty());
    // The jar is owned by the manager.
    QCOMPARE(manager.myCookieJar()->parent(), &manager);
}

QTEST_GUILESS_MAIN(NetworkAccessManagerTest)
#include "NetworkAccessManagerTest.moc"
