/*
 * Tests the service under hostile or unusual conditions. Most functions use one service started
 * with --test-controls, while others run short-lived ServiceProcess instances with their own
 * arguments or state folder. init disarms injected faults before each function, so a fault armed
 * by one row cannot leak into the next. The fault tests arm a fault through the control route,
 * make one signed request, check the failure, and then check that the next request is clean. The
 * malformed-input tests bypass the HTTP client with a raw socket and afterwards confirm that the
 * shared service still answers.
 */
#include "ServiceClient.h"
#include "TestSigner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The service under less friendly conditions: restarts, the update check in both modes, an
// untrustworthy Host header, armed faults, malformed input and unknown routes.
class ServiceRobustnessTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void authorityAndTokensOutliveARestart();
    void updateCheckSaysNoUpdateByDefault();
    void updateCheckOffersAnUpdateWhenAsked();
    void hostHeaderIsNotTrustedBlindly();
    void faultControls_data();
    void faultControls();
    void faultControlsExistOnlyWithTheFlag();
    void malformedInputGetsJsonErrors_data();
    void malformedInputGetsJsonErrors();
    void unknownRoutesAndMethods();

private:
    ServiceClient m_client;
};

void ServiceRobustnessTest::initTestCase()
{
    QString error;
    // Starts with the fault control routes enabled, which init and faultControls depend on.
    QVERIFY2(m_client.start({QStringLiteral("--test-controls")}, &error), qPrintable(error));
}

void ServiceRobustnessTest::init()
{
    // Nothing armed by an earlier test function.
    if (m_client.isRunning())
        m_client.probe().send("DELETE", m_client.url(QStringLiteral("/control/faults")), {}, {});
}

void ServiceRobustnessTest::cleanupTestCase()
{
    m_client.stop();
}

void ServiceRobustnessTest::authorityAndTokensOutliveARestart()
{
    QTemporaryDir folder;
    const QString state = folder.filePath(QStringLiteral("state"));
    QByteArray authority;
    QByteArray token;
    QByteArray userid;
    {
        // Scoped so its destructor stops this instance before the second one starts on the same
        // state folder.
        ServiceProcess first({}, state);
        QString error;
        QVERIFY2(first.start(&error), qPrintable(error));
        HttpProbe probe(first.caPath());
        const QUrl signIn = first.url(QStringLiteral("http"), QStringLiteral("/api/v4/lumo/user/guest"));
        // Guest sign-in with a fresh signature. The cookies the service sets hold the token and
        // user id that are reused after the restart.
        QCOMPARE(
            probe.post(signIn, {}, {{"Authorization", TestSigner::authorization(signIn, TestSigner::now())}})
                .status,
            200);
        for (const QNetworkCookie& cookie : probe.manager().cookieJar()->cookiesForUrl(signIn)) {
            if (cookie.name() == "token")
                token = cookie.value();
            if (cookie.name() == "userid")
                userid = cookie.value();
        }
        QFile ca(first.caPath());
        QVERIFY(ca.open(QIODevice::ReadOnly));
        authority = ca.readAll();
    }
    // The second run may get a different port but reads the same state folder.
    ServiceProcess second({}, state);
    QString error;
    QVERIFY2(second.start(&error), qPrintable(error));
    QFile ca(second.caPath());
    QVERIFY(ca.open(QIODevice::ReadOnly));
    QCOMPARE(ca.readAll(), authority); // the same authority, so clients keep trusting it
    HttpProbe probe(second.caPath());
    const QUrl channels = second.url(QStringLiteral("https"), QStringLiteral("/api/v4/lumo/channels"));
    // The token issued by the first run must still be accepted, and the two runs share nothing but
    // the state folder.
    const ProbeReply reply = probe.get(
        channels, {{"Authorization", TestSigner::authorization(channels, TestSigner::now(), token, userid)}});
    QCOMPARE(reply.error, QNetworkReply::NoError);
    QCOMPARE(reply.status, 200);
}

void ServiceRobustnessTest::updateCheckSaysNoUpdateByDefault()
{
    // The default service has no offer, so the answer is a bare JSON string rather than an update
    // object.
    const ProbeReply reply =
        m_client.probe().get(m_client.url(QStringLiteral("/api/v2/appsupport/CheckVersion"), "https"),
                             {{"User-Agent", TestSigner::agent()}, {"DravoUserAgent", TestSigner::agent()}});
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.contentType().startsWith("application/json"));
    QCOMPARE(QString::fromUtf8(reply.body), QStringLiteral("\"暂无更新\""));
}

void ServiceRobustnessTest::updateCheckOffersAnUpdateWhenAsked()
{
    // A separate instance, because the offer is fixed by start arguments. It has its own temporary
    // state and port and stops when offering goes out of scope.
    ServiceProcess offering({QStringLiteral("--offer-update"), QStringLiteral("3.6.0"),
                             QStringLiteral("--update-date"), QStringLiteral("2019-01-01"),
                             QStringLiteral("--update-info"), QStringLiteral("修复")});
    QString error;
    QVERIFY2(offering.start(&error), qPrintable(error));
    HttpProbe probe(offering.caPath());
    const QUrl check =
        offering.url(QStringLiteral("https"), QStringLiteral("/api/v2/appsupport/CheckVersion"));

    const ProbeReply offered =
        probe.get(check, {{"User-Agent", TestSigner::agent()}, {"DravoUserAgent", TestSigner::agent()}});
    QCOMPARE(offered.status, 200);
    const QJsonObject update = ServiceClient::jsonObject(offered.body);
    QCOMPARE(update.value(QStringLiteral("version")).toString(), QStringLiteral("3.6.0"));
    QCOMPARE(update.value(QStringLiteral("publish_date")).toString(), QStringLiteral("2019-01-01"));
    QCOMPARE(update.value(QStringLiteral("info")).toString(), QStringLiteral("修复"));
    const QUrl installer(update.value(QStringLiteral("url")).toString());
    QVERIFY(installer.path().endsWith(QStringLiteral("lumo_update.exe")));
    const ProbeReply download = probe.get(installer); // plain, unsigned, as the client downloads it
    QCOMPARE(download.status, 200);
    QVERIFY(download.body.size() > 1024);
    // The offer describes the file it points to and is signed (the client's check of the signature
    // against its compiled-in key is net_update_journey).
    QCOMPARE(update.value(QStringLiteral("file_name")).toString(), QStringLiteral("lumo_update.exe"));
    // JSON numbers parse as double, so the byte count is compared as one.
    QCOMPARE(update.value(QStringLiteral("size")).toDouble(), double(download.body.size()));
    QCOMPARE(
        update.value(QStringLiteral("sha256")).toString(),
        QString::fromLatin1(QCryptographicHash::hash(download.body, QCryptographicHash::Sha256).toHex()));
    // Only the length of the decoded signature, 64 bytes, is checked here.
    QCOMPARE(QByteArray::fromBase64(update.value(QStringLiteral("signature")).toString().toLatin1()).size(),
             64);

    // An agent that reports the offered version is told there is no update.
    const QByteArray current = "/kelmar_lumo_es_desktop/3.6.0/127.0.0.1/";
    const ProbeReply upToDate = probe.get(check, {{"User-Agent", current}, {"DravoUserAgent", current}});
    QCOMPARE(QString::fromUtf8(upToDate.body), QStringLiteral("\"暂无更新\""));
}

void ServiceRobustnessTest::hostHeaderIsNotTrustedBlindly()
{
    const QString id = m_client.articles().first().toObject().value(QStringLiteral("uuid")).toString();
    const QUrl link = m_client.url("/api/v3/media/Mp3/" + id);
    const ProbeReply reply =
        m_client.probe().get(link, {{"Host", "evil.example\"/><x"},
                                    {"Authorization", TestSigner::authorization(link, TestSigner::now())}});
    QCOMPARE(reply.status, 200);
    // The body is a bare JSON string, so it is wrapped in brackets to parse as a one-element
    // array.
    const QString target = QJsonDocument::fromJson("[" + reply.body + "]").array().first().toString();
    QVERIFY2(target.startsWith(QStringLiteral("http://127.0.0.1:") +
                               QString::number(m_client.service().port()) + "/"),
             qPrintable(target));
}

void ServiceRobustnessTest::faultControls_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("scheme");
    QTest::newRow("archive answers 500") << "archive"
                                         << "http-500"
                                         << "http";
    QTest::newRow("archive of the wrong type") << "archive"
                                               << "wrong-content-type"
                                               << "http";
    QTest::newRow("archive cut mid-body") << "archive"
                                          << "cut-body"
                                          << "http";
    QTest::newRow("archive cut mid-body over TLS") << "archive"
                                                   << "cut-body"
                                                   << "https";
    QTest::newRow("archive in slow pieces") << "archive"
                                            << "slow-body"
                                            << "https";
    QTest::newRow("media file cut") << "media-file"
                                    << "cut-body"
                                    << "http";
    QTest::newRow("sentence answers 500") << "sentence"
                                          << "http-500"
                                          << "https";
}

void ServiceRobustnessTest::faultControls()
{
    QFETCH(QString, route);
    QFETCH(QString, fault);
    QFETCH(QString, scheme);
    const QJsonObject entry =
        m_client.article([](const QJsonObject& a) { return !a.value("archive_redirect").toBool(); });
    const QString id = entry.value(QStringLiteral("uuid")).toString();
    QString path;
    QString file;
    if (route == QStringLiteral("archive")) {
        path = "/api/v4/lumo/archive/" + id + "?type=0";
        file = entry.value(QStringLiteral("archive_file")).toString();
    } else if (route == QStringLiteral("media-file")) {
        // The media fault targets the plain file path, which needs no signature but is fetched
        // signed like the other routes.
        path = QLatin1Char('/') + entry.value(QStringLiteral("audio_file")).toString();
        file = entry.value(QStringLiteral("audio_file")).toString();
    } else {
        path = "/api/v4/lumo/sentence/" + id;
        file = entry.value(QStringLiteral("sentence_file")).toString();
    }
    const QByteArray whole = ServiceClient::contentFile(file);
    const QUrl target = m_client.url(path, scheme);

    // armFault returns the control route's status; 200 means the fault is set.
    QCOMPARE(m_client.armFault(route, fault), 200);
    const ProbeReply faulty = m_client.signedGet(target);
    if (fault == QStringLiteral("http-500")) {
        QCOMPARE(faulty.status, 500);
        QCOMPARE(ServiceClient::jsonObject(faulty.body).value(QStringLiteral("error")).toString(),
                 QStringLiteral("injected_fault"));
    } else if (fault == QStringLiteral("wrong-content-type")) {
        QCOMPARE(faulty.status, 200);
        QCOMPARE(faulty.contentType(), QByteArray("application/octet-stream"));
        QCOMPARE(faulty.body, whole);
    } else if (fault == QStringLiteral("cut-body")) {
        // A cut body must still finish, but with an error and fewer bytes than the file, so a
        // client can tell it apart from a complete download.
        QVERIFY(faulty.finished);
        QVERIFY2(faulty.error != QNetworkReply::NoError, "a cut transfer must not look complete");
        QVERIFY(faulty.body.size() < whole.size());
    } else {
        QCOMPARE(faulty.error, QNetworkReply::NoError);
        QCOMPARE(faulty.body, whole);
    }
    // Armed for one request only.
    const ProbeReply next = m_client.signedGet(target);
    QCOMPARE(next.error, QNetworkReply::NoError);
    QCOMPARE(next.body, whole);
}

void ServiceRobustnessTest::faultControlsExistOnlyWithTheFlag()
{
    // With the flag on, an unknown route name is rejected with 400, which shows that the control
    // exists and checks its input.
    const ProbeReply bad = m_client.probe().post(m_client.url(QStringLiteral("/control/faults")),
                                                 "{\"route\":\"nope\",\"fault\":\"cut-body\"}");
    QCOMPARE(bad.status, 400);

    // Without --test-controls the control path is not served at all and answers 404.
    ServiceProcess plain;
    QString error;
    QVERIFY2(plain.start(&error), qPrintable(error));
    HttpProbe probe(plain.caPath());
    const ProbeReply reply = probe.post(plain.url(QStringLiteral("http"), QStringLiteral("/control/faults")),
                                        "{\"route\":\"archive\",\"fault\":\"http-500\"}");
    QCOMPARE(reply.status, 404);
}

void ServiceRobustnessTest::malformedInputGetsJsonErrors_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("garbage request line") << QByteArray("GARBAGE\x01 / HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("bad version") << QByteArray("GET / HTTP/9\r\nHost: x\r\n\r\n") << 400;
    // A 20000-byte header value exceeds the header limit and gets 431.
    QTest::newRow("header too large")
        << "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(20000, 'a') + "\r\n\r\n"
        << 431;
    // Content-Length alone is enough for 413: no body bytes are ever sent.
    QTest::newRow("body too large") << QByteArray("POST /api/v4/lumo/user/guest HTTP/1.1\r\nHost: x\r\n"
                                                  "Content-Length: 100000\r\n\r\n")
                                    << 413;
    QTest::newRow("bad content length")
        << QByteArray("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n") << 400;
    // Looks like the start of a TLS ClientHello, then goes wrong: the handshake fails.
    QTest::newRow("broken TLS handshake")
        << QByteArray("\x16\x03\x01\x00\x30\x01\x00\x00\x2c", 9) + QByteArray(48, 'j') << 0;
    // Unlike the row above, these bytes are answered as plain HTTP with a 400 JSON error.
    QTest::newRow("TLS-like bytes that are no handshake")
        << QByteArray("\x16\x03\x01\x00\x05junkjunkjunk", 17) << 400;
}

void ServiceRobustnessTest::malformedInputGetsJsonErrors()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QTcpSocket socket;
    // A raw socket sends the bytes exactly as given, which a request built through
    // QNetworkAccessManager could not do.
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_client.service().port());
    QVERIFY(socket.waitForConnected(10000));
    socket.write(request);
    socket.flush();
    QByteArray answer;
    // Reads until the service closes the connection or stays silent for 10 s. The final readAll
    // picks up bytes that arrived together with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    answer += socket.readAll();
    // Status 0 means no HTTP answer is expected, only that nothing sent back starts with HTTP/.
    if (status == 0) {
        QVERIFY(!answer.startsWith("HTTP/"));
    } else {
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.left(80).constData());
        // The JSON body starts after the blank line that ends the headers.
        const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
        QVERIFY(!ServiceClient::jsonObject(body).value(QStringLiteral("error")).toString().isEmpty());
    }
    // And the service is still there.
    QVERIFY(m_client.service().isRunning());
    QCOMPARE(m_client.probe().get(m_client.url(QStringLiteral("/"))).status, 200);
}

void ServiceRobustnessTest::unknownRoutesAndMethods()
{
    const ProbeReply missing = m_client.probe().get(m_client.url(QStringLiteral("/api/v9/nothing")));
    QCOMPARE(missing.status, 404);
    QCOMPARE(ServiceClient::jsonObject(missing.body).value(QStringLiteral("error")).toString(),
             QStringLiteral("not_found"));
    // A path that leaves /pool/ through .. must not reach a file outside it and answers 404.
    const ProbeReply traversal = m_client.probe().get(m_client.url(QStringLiteral("/pool/../catalog.json")));
    QCOMPARE(traversal.status, 404);
    const ProbeReply put =
        m_client.probe().send("PUT", m_client.url(QStringLiteral("/api/v4/lumo/channels")), "{}", {});
    // A known path with an unsupported method gets 405 with an Allow header, not the 404 of an
    // unknown path.
    QCOMPARE(put.status, 405);
    QVERIFY(!put.header("Allow").isEmpty());
}

QTEST_GUILESS_MAIN(ServiceRobustnessTest)
#include "ServiceRobustnessTest.moc"
