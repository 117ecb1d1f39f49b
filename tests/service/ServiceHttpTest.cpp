#include "HttpProbe.h"
#include "ServiceProcess.h"
#include "TestSigner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

// The real service binary on loopback, driven by a real Qt client: both schemes on one port,
// signatures, every route's answer, the download routing the client applies, cookies, the
// update check, fault controls and malformed input.
class ServiceHttpTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void certificateAuthorityInStateFolder();
    void samePortAnswersHttpAndHttps_data();
    void samePortAnswersHttpAndHttps();
    void openEndpointsNeedNoSignature_data();
    void openEndpointsNeedNoSignature();
    void signedRoutesRefuseUnsignedRequests_data();
    void signedRoutesRefuseUnsignedRequests();
    void signatureFailuresAre401WithJson_data();
    void signatureFailuresAre401WithJson();
    void listingApiShapes();
    void everyArticleDownloadsThroughTheClientsRouting();
    void signedMediaUrl();
    void guestSignInSetsCookiesTheSignerUses();
    void authorityAndTokensOutliveARestart();
    void updateCheckSaysNoUpdateByDefault();
    void updateCheckOffersAnUpdateWhenAsked();
    void crossOriginReadsAreAllowed();
    void rangeRequestsForPlayers();
    void hostHeaderIsNotTrustedBlindly();
    void faultControls_data();
    void faultControls();
    void faultControlsExistOnlyWithTheFlag();
    void malformedInputGetsJsonErrors_data();
    void malformedInputGetsJsonErrors();
    void unknownRoutesAndMethods();

private:
    struct Downloaded
    {
        QByteArray archive;
        QByteArray media;
        QByteArray mediaType;
        QByteArray sentence;
        bool archiveRedirected = false;
        bool mediaRedirected = false;
    };

    ProbeReply signedGet(const QUrl& url, const QByteArray& token = {}, const QByteArray& userid = {});
    ProbeReply signedSend(const QByteArray& verb, const QUrl& url, const QByteArray& body = {});
    void route(const QUrl& url, const ProbeReply& reply, Downloaded& files, int depth);
    QJsonObject article(const std::function<bool(const QJsonObject&)>& wanted) const;
    QByteArray contentFile(const QString& relativePath) const;
    QUrl url(const QString& pathAndQuery, const QString& scheme = QStringLiteral("http")) const
    {
        return m_service->url(scheme, pathAndQuery);
    }
    void armFault(const QString& route, const QString& fault, int count = 1, int delay = 20);
    static QJsonObject jsonObject(const QByteArray& body);

    std::unique_ptr<ServiceProcess> m_service;
    std::unique_ptr<HttpProbe> m_probe;
    QJsonArray m_articles;
    QJsonArray m_channels;
};

void ServiceHttpTest::initTestCase()
{
    QFile catalog(ServiceProcess::contentFolder() + QStringLiteral("/catalog.json"));
    QVERIFY2(catalog.open(QIODevice::ReadOnly), "the generated content is missing");
    const QJsonObject root = QJsonDocument::fromJson(catalog.readAll()).object();
    m_articles = root.value(QStringLiteral("articles")).toArray();
    m_channels = root.value(QStringLiteral("channels")).toArray();
    QVERIFY(m_articles.size() >= 9);

    m_service = std::make_unique<ServiceProcess>(QStringList{QStringLiteral("--test-controls")});
    QString error;
    QVERIFY2(m_service->start(&error), qPrintable(error));
    m_probe = std::make_unique<HttpProbe>(m_service->caPath());
}

void ServiceHttpTest::init()
{
    if (m_service && m_service->isRunning())
        m_probe->send("DELETE", url(QStringLiteral("/control/faults")), {}, {});
}

void ServiceHttpTest::cleanupTestCase()
{
    m_probe.reset();
    m_service.reset();
}

ProbeReply ServiceHttpTest::signedGet(const QUrl& target, const QByteArray& token, const QByteArray& userid)
{
    return m_probe->get(
        target, {{"Authorization", TestSigner::authorization(target, TestSigner::now(), token, userid)},
                 {"User-Agent", TestSigner::agent()},
                 {"DravoUserAgent", TestSigner::agent()}});
}

ProbeReply ServiceHttpTest::signedSend(const QByteArray& verb, const QUrl& target, const QByteArray& body)
{
    return m_probe->send(verb, target, body,
                         {{"Authorization", TestSigner::authorization(target, TestSigner::now())},
                          {"User-Agent", TestSigner::agent()}});
}

QJsonObject ServiceHttpTest::article(const std::function<bool(const QJsonObject&)>& wanted) const
{
    for (const QJsonValue& value : m_articles) {
        if (wanted(value.toObject()))
            return value.toObject();
    }
    return {};
}

QByteArray ServiceHttpTest::contentFile(const QString& relativePath) const
{
    QFile file(ServiceProcess::contentFolder() + QLatin1Char('/') + relativePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject ServiceHttpTest::jsonObject(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

void ServiceHttpTest::armFault(const QString& route, const QString& fault, int count, int delay)
{
    const QJsonObject order{{QStringLiteral("route"), route},
                            {QStringLiteral("fault"), fault},
                            {QStringLiteral("count"), count},
                            {QStringLiteral("delay_ms"), delay}};
    const ProbeReply reply = m_probe->post(url(QStringLiteral("/control/faults")),
                                           QJsonDocument(order).toJson(QJsonDocument::Compact));
    QCOMPARE(reply.status, 200);
}

void ServiceHttpTest::certificateAuthorityInStateFolder()
{
    QCOMPARE(m_service->caPath(), m_service->stateFolder() + QStringLiteral("/ca.pem"));
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(m_service->caPath());
    QCOMPARE(authority.size(), 1);
    QVERIFY(authority.first().isSelfSigned());
    QVERIFY(!QFile::exists(m_service->caPath() + QStringLiteral(".tmp")));
}

void ServiceHttpTest::samePortAnswersHttpAndHttps_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    QTest::newRow("http") << "http"
                          << "127.0.0.1";
    QTest::newRow("https by address") << "https"
                                      << "127.0.0.1";
    QTest::newRow("https by name") << "https"
                                   << "localhost";
}

void ServiceHttpTest::samePortAnswersHttpAndHttps()
{
    QFETCH(QString, scheme);
    QFETCH(QString, host);
    // The probe verifies the certificate against the service's own authority.
    const ProbeReply reply = m_probe->get(m_service->url(scheme, QStringLiteral("/"), host));
    QCOMPARE(reply.error, QNetworkReply::NoError);
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.contentType().startsWith("text/html"));
    QVERIFY(reply.body.contains("Miravela"));
    QVERIFY(reply.body.contains("Vida cotidiana")); // the channel list is filled in
}

void ServiceHttpTest::openEndpointsNeedNoSignature_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("status");

    const QJsonObject first = m_articles.first().toObject();
    const QString thumbnail = QLatin1Char('/') + first.value(QStringLiteral("thumbnail")).toString();
    const QString audio = QLatin1Char('/') + first.value(QStringLiteral("audio_file")).toString();
    const QJsonObject direct =
        article([](const QJsonObject& a) { return !a.value("archive_redirect").toBool(); });

    QTest::newRow("homepage") << QByteArray("GET") << "/" << QByteArray("text/html") << 200;
    QTest::newRow("support page") << QByteArray("GET") << "/Support/question.aspx" << QByteArray("text/html")
                                  << 200;
    QTest::newRow("style sheet") << QByteArray("GET") << "/site.css" << QByteArray("text/css") << 200;
    QTest::newRow("update check") << QByteArray("GET") << "/api/v2/appsupport/CheckVersion"
                                  << QByteArray("application/json") << 200;
    QTest::newRow("installer") << QByteArray("GET") << "/downloads/lumo_update.exe"
                               << QByteArray("application/octet-stream") << 200;
    QTest::newRow("thumbnail with query")
        << QByteArray("GET") << thumbnail + "?v=3" << QByteArray("image/jpeg") << 200;
    QTest::newRow("thumbnail, lower-case name")
        << QByteArray("GET") << thumbnail.toLower() + "?v=3" << QByteArray("image/jpeg") << 200;
    QTest::newRow("media file") << QByteArray("GET") << audio << QByteArray("audio/mpeg") << 200;
    QTest::newRow("HEAD of a signed route")
        << QByteArray("HEAD") << "/api/v4/lumo/archive/" + direct.value("uuid").toString() + "?type=0"
        << QByteArray("application/zip") << 200;
    QTest::newRow("preflight") << QByteArray("OPTIONS") << "/api/v4/lumo/channels" << QByteArray() << 204;
}

void ServiceHttpTest::openEndpointsNeedNoSignature()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, type);
    QFETCH(int, status);
    const ProbeReply reply = m_probe->send(verb, url(path), {}, {});
    QCOMPARE(reply.status, status);
    QVERIFY2(reply.contentType().startsWith(type), reply.contentType().constData());
    if (verb == "GET")
        QVERIFY(!reply.body.isEmpty());
}

void ServiceHttpTest::signedRoutesRefuseUnsignedRequests_data()
{
    QTest::addColumn<QString>("path");
    const QString id = m_articles.first().toObject().value(QStringLiteral("uuid")).toString();
    const QString channel = m_channels.first().toObject().value(QStringLiteral("uuid")).toString();
    QTest::newRow("archive") << "/api/v4/lumo/archive/" + id + "?type=0";
    QTest::newRow("archive file") << "/files/archive/" + id + ".zip";
    QTest::newRow("media link") << "/api/v3/media/Mp3/" + id;
    QTest::newRow("media redirect") << "/api/v3/media/file/" + id;
    QTest::newRow("signed media") << "/api/v3/media/mp3/" + id + "?agent=x";
    QTest::newRow("sentence") << "/api/v4/lumo/sentence/" + id;
    QTest::newRow("channels") << "/api/v4/lumo/channels";
    QTest::newRow("channel") << "/api/v4/lumo/channel/" + channel;
    QTest::newRow("article") << "/api/v4/lumo/article/" + id;
    QTest::newRow("guest sign-in") << "/api/v4/lumo/user/guest";
    QTest::newRow("user") << "/api/v4/lumo/user/info";
}

void ServiceHttpTest::signedRoutesRefuseUnsignedRequests()
{
    QFETCH(QString, path);
    const ProbeReply reply = m_probe->get(url(path));
    QCOMPARE(reply.status, 401);
    QVERIFY(reply.contentType().startsWith("application/json"));
    QCOMPARE(jsonObject(reply.body).value(QStringLiteral("error")).toString(),
             QStringLiteral("missing_authorization"));
    QVERIFY(!jsonObject(reply.body).value(QStringLiteral("message")).toString().isEmpty());
}

void ServiceHttpTest::signatureFailuresAre401WithJson_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QString>("error");

    const QString id = m_articles.first().toObject().value(QStringLiteral("uuid")).toString();
    const QString path = "/api/v4/lumo/archive/" + id + "?type=0";
    const QUrl target = url(path);
    const qint64 now = TestSigner::now();
    QTest::newRow("wrong signature") << "http"
                                     << TestSigner::authorization(url("/api/v4/lumo/archive/other?type=0"),
                                                                  now)
                                     << "signature_mismatch";
    QTest::newRow("path only, query sent")
        << "http" << TestSigner::authorization(url("/api/v4/lumo/archive/" + id), now)
        << "signature_mismatch";
    QTest::newRow("expired") << "http" << TestSigner::authorization(target, now - 3600)
                             << "signature_expired";
    QTest::newRow("from the future") << "https" << TestSigner::authorization(url(path, "https"), now + 3600)
                                     << "signature_expired";
    QTest::newRow("unknown token") << "https"
                                   << TestSigner::authorization(url(path, "https"), now, "feedfacefeedface",
                                                                "100001")
                                   << "unknown_token";
    QTest::newRow("garbage") << "http" << QByteArray("QYN !!!") << "malformed_authorization";
}

void ServiceHttpTest::signatureFailuresAre401WithJson()
{
    QFETCH(QString, scheme);
    QFETCH(QByteArray, authorization);
    QFETCH(QString, error);
    const QString id = m_articles.first().toObject().value(QStringLiteral("uuid")).toString();
    const ProbeReply reply = m_probe->get(url("/api/v4/lumo/archive/" + id + "?type=0", scheme),
                                          {{"Authorization", authorization}});
    QCOMPARE(reply.status, 401);
    QVERIFY(reply.contentType().startsWith("application/json"));
    QCOMPARE(jsonObject(reply.body).value(QStringLiteral("error")).toString(), error);
}

void ServiceHttpTest::listingApiShapes()
{
    const ProbeReply channels = signedGet(url(QStringLiteral("/api/v4/lumo/channels")));
    QCOMPARE(channels.status, 200);
    QVERIFY(channels.contentType().startsWith("application/json"));
    const QJsonArray list = jsonObject(channels.body).value(QStringLiteral("channels")).toArray();
    QVERIFY(list.size() >= 3);
    int articleTotal = 0;
    for (const QJsonValue& value : list) {
        const QJsonObject channel = value.toObject();
        for (const char* key : {"uuid", "title", "title_cn", "description_cn", "level", "thumbnail_url"})
            QVERIFY2(!channel.value(QLatin1String(key)).toString().isEmpty(), key);
        QVERIFY(channel.value(QStringLiteral("thumbnail_url")).toString().contains(QStringLiteral("/pool/")));
        QVERIFY(channel.value(QStringLiteral("thumbnail_url")).toString().contains(QLatin1Char('?')));

        const QString channelId = channel.value(QStringLiteral("uuid")).toString();
        const ProbeReply detail =
            signedGet(url("/api/v4/lumo/channel/" + channelId, QStringLiteral("https")));
        QCOMPARE(detail.status, 200);
        const QJsonObject body = jsonObject(detail.body);
        QCOMPARE(body.value(QStringLiteral("channel")).toObject().value(QStringLiteral("uuid")).toString(),
                 channelId);
        const QJsonArray articles = body.value(QStringLiteral("articles")).toArray();
        QCOMPARE(articles.size(), channel.value(QStringLiteral("article_count")).toInt());
        articleTotal += articles.size();
        for (const QJsonValue& entry : articles) {
            const QJsonObject item = entry.toObject();
            QCOMPARE(item.value(QStringLiteral("channel_uuid")).toString(), channelId);
            for (const char* key : {"uuid", "title", "title_cn", "media_type", "thumbnail_url", "media_url",
                                    "archive_url", "media_link_url", "sentence_url"})
                QVERIFY2(!item.value(QLatin1String(key)).toString().isEmpty(), key);
            // The URLs use the scheme the listing was asked with.
            QVERIFY(
                item.value(QStringLiteral("archive_url")).toString().startsWith(QStringLiteral("https://")));
            QVERIFY(item.value(QStringLiteral("archive_url")).toString().endsWith(QStringLiteral("?type=0")));
        }
    }
    QCOMPARE(articleTotal, m_articles.size());

    const QString id = m_articles.first().toObject().value(QStringLiteral("uuid")).toString();
    const ProbeReply detail = signedGet(url("/api/v4/lumo/article/" + id));
    QCOMPARE(detail.status, 200);
    const QJsonObject body = jsonObject(detail.body);
    QCOMPARE(body.value(QStringLiteral("article")).toObject().value(QStringLiteral("uuid")).toString(), id);
    const QJsonArray sentences = body.value(QStringLiteral("sentences")).toArray();
    const QJsonArray starts = body.value(QStringLiteral("start_times")).toArray();
    QVERIFY(!sentences.isEmpty());
    QCOMPARE(starts.size(), sentences.size());
    for (int i = 0; i < sentences.size(); ++i)
        QCOMPARE(sentences[i].toObject().value(QStringLiteral("start_ms")).toInt(), starts[i].toInt());

    QCOMPARE(signedGet(url(QStringLiteral("/api/v4/lumo/article/no-such-article"))).status, 404);
    QCOMPARE(signedGet(url(QStringLiteral("/api/v4/lumo/channel/no-such-channel"))).status, 404);
}

// What the client's download engine does with a finished reply: routed by its Content-Type,
// a media link followed to the file, a redirect followed when its Location names a ".zip" or
// ".mp3" file.
void ServiceHttpTest::route(const QUrl& from, const ProbeReply& reply, Downloaded& files, int depth)
{
    QVERIFY2(depth < 4, "too many hops");
    QCOMPARE(reply.error == QNetworkReply::NoError || reply.status == 302, true);
    const QByteArray type = reply.contentType();
    const QByteArray location = reply.header("Location");
    if (type.contains("application/json")) {
        if (from.toString().toLower().contains(QStringLiteral("mp3"))) {
            QByteArray link = reply.body;
            link.replace('"', QByteArray());
            const QUrl next(QString::fromUtf8(link));
            route(next, signedGet(next), files, depth + 1);
        }
        if (from.toString().contains(QStringLiteral("sentence")))
            files.sentence = reply.body;
    }
    if (type.contains("audio") || type.contains("video")) {
        files.media = reply.body;
        files.mediaType = type;
    }
    if (type.contains("zip"))
        files.archive = reply.body;
    if (!location.isEmpty()) {
        QCOMPARE(reply.status, 302);
        QVERIFY(!type.contains("zip") && !type.contains("json")); // a redirect's own body is not content
        const QUrl next(QString::fromUtf8(location));
        QVERIFY2(next.isValid() && !next.isRelative(), location.constData());
        if (location.contains(".zip")) {
            files.archiveRedirected = true;
            route(next, signedGet(next), files, depth + 1);
        } else if (location.contains(".mp3")) {
            files.mediaRedirected = true;
            route(next, signedGet(next), files, depth + 1);
        } else {
            QFAIL(location.constData());
        }
    }
}

void ServiceHttpTest::everyArticleDownloadsThroughTheClientsRouting()
{
    int archivesRedirected = 0;
    int mediaRedirected = 0;
    int videos = 0;
    for (const QJsonValue& value : m_articles) {
        const QJsonObject entry = value.toObject();
        const QString id = entry.value(QStringLiteral("uuid")).toString();
        Downloaded files;
        const QUrl archive = url("/api/v4/lumo/archive/" + id + "?type=0");
        const QUrl link = url("/api/v3/media/Mp3/" + id);
        const QUrl sentence = url("/api/v4/lumo/sentence/" + id, QStringLiteral("https"));
        route(archive, signedGet(archive), files, 0);
        route(link, signedGet(link), files, 0);
        route(sentence, signedGet(sentence), files, 0);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(files.archive, contentFile(entry.value(QStringLiteral("archive_file")).toString()));
        QVERIFY(files.archive.startsWith("PK\x03\x04"));
        QCOMPARE(files.media, contentFile(entry.value(QStringLiteral("media_file")).toString()));
        QCOMPARE(files.sentence, contentFile(entry.value(QStringLiteral("sentence_file")).toString()));
        QVERIFY(jsonObject(files.sentence).value(QStringLiteral("sentences")).isArray());
        if (entry.value(QStringLiteral("media_kind")).toString() == QStringLiteral("video")) {
            QVERIFY(files.mediaType.startsWith("video/mp4"));
            ++videos;
        } else {
            QVERIFY(files.mediaType.startsWith("audio/mpeg"));
        }
        QCOMPARE(files.archiveRedirected, entry.value(QStringLiteral("archive_redirect")).toBool());
        QCOMPARE(files.mediaRedirected, entry.value(QStringLiteral("media_redirect")).toBool());
        archivesRedirected += files.archiveRedirected;
        mediaRedirected += files.mediaRedirected;
    }
    // Every routing path of the client is in use.
    QVERIFY(archivesRedirected > 0 && archivesRedirected < m_articles.size());
    QVERIFY(mediaRedirected > 0 && mediaRedirected < m_articles.size());
    QVERIFY(videos >= 1);
}

void ServiceHttpTest::signedMediaUrl()
{
    const QJsonObject entry = m_articles.first().toObject();
    const QString id = entry.value(QStringLiteral("uuid")).toString();
    const QString host = QStringLiteral("127.0.0.1:") + QString::number(m_service->port());
    const QUrl signedUrl(TestSigner::mediaUrl(host, id, TestSigner::now()));
    QVERIFY(signedUrl.isValid());

    const ProbeReply audio = m_probe->get(signedUrl);
    QCOMPARE(audio.status, 200);
    QVERIFY(audio.contentType().startsWith("audio/mpeg"));
    QCOMPARE(audio.body, contentFile(entry.value(QStringLiteral("audio_file")).toString()));

    // The player first resolves the address with an unsigned HEAD and gets a plain one.
    const ProbeReply head = m_probe->head(signedUrl);
    QCOMPARE(head.status, 302);
    QVERIFY(head.header("Location").endsWith(".mp3"));
    QCOMPARE(m_probe->get(QUrl(QString::fromUtf8(head.header("Location")))).status, 200);

    const QUrl stale(TestSigner::mediaUrl(host, id, TestSigner::now() - 3600));
    QCOMPARE(m_probe->get(stale).status, 401);
    QString tampered = signedUrl.toString();
    tampered.replace(QStringLiteral("127.0.0.1/"), QStringLiteral("127.0.0.2/")); // the agent text is signed
    const ProbeReply refused = m_probe->get(QUrl(tampered));
    QCOMPARE(refused.status, 401);
    QCOMPARE(jsonObject(refused.body).value(QStringLiteral("error")).toString(),
             QStringLiteral("signature_mismatch"));
}

void ServiceHttpTest::guestSignInSetsCookiesTheSignerUses()
{
    const QUrl signIn = url(QStringLiteral("/api/v4/lumo/user/guest"));
    const ProbeReply reply = signedSend("POST", signIn);
    QCOMPARE(reply.status, 200);
    const QJsonObject body = jsonObject(reply.body);
    const QString userid = body.value(QStringLiteral("userid")).toString();
    QVERIFY(!userid.isEmpty());

    QByteArray token;
    QByteArray cookieUser;
    const QList<QNetworkCookie> cookies =
        m_probe->manager().cookieJar()->cookiesForUrl(url(QStringLiteral("/api/v4/lumo/channels"), "https"));
    for (const QNetworkCookie& cookie : cookies) {
        if (cookie.name() == "token")
            token = cookie.value();
        if (cookie.name() == "userid")
            cookieUser = cookie.value();
    }
    QVERIFY(!token.isEmpty());
    QCOMPARE(QString::fromUtf8(cookieUser), userid);

    const ProbeReply me =
        signedGet(url(QStringLiteral("/api/v4/lumo/user/info"), "https"), token, cookieUser);
    QCOMPARE(me.status, 200);
    QCOMPARE(jsonObject(me.body).value(QStringLiteral("userid")).toString(), userid);
    // Without a token there is nobody signed in.
    QCOMPARE(signedGet(url(QStringLiteral("/api/v4/lumo/user/info"))).status, 401);
    // A token with someone else's user id is refused.
    QCOMPARE(signedGet(url(QStringLiteral("/api/v4/lumo/channels")), token, "1").status, 401);

    // A client holding a token the service has forgotten can still sign in again.
    const ProbeReply again = m_probe->post(
        signIn, {},
        {{"Authorization", TestSigner::authorization(signIn, TestSigner::now(), "feedfacefeedface", "9")}});
    QCOMPARE(again.status, 200);
    QVERIFY(jsonObject(again.body).value(QStringLiteral("userid")).toString() != userid);
    // HEAD is unsigned and must not hand out tokens.
    QCOMPARE(m_probe->head(signIn).status, 405);
}

void ServiceHttpTest::authorityAndTokensOutliveARestart()
{
    QTemporaryDir folder;
    const QString state = folder.filePath(QStringLiteral("state"));
    QByteArray authority;
    QByteArray token;
    QByteArray userid;
    {
        ServiceProcess first({}, state);
        QString error;
        QVERIFY2(first.start(&error), qPrintable(error));
        HttpProbe probe(first.caPath());
        const QUrl signIn = first.url(QStringLiteral("http"), QStringLiteral("/api/v4/lumo/user/guest"));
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
    ServiceProcess second({}, state);
    QString error;
    QVERIFY2(second.start(&error), qPrintable(error));
    QFile ca(second.caPath());
    QVERIFY(ca.open(QIODevice::ReadOnly));
    QCOMPARE(ca.readAll(), authority); // the same authority, so clients keep trusting it
    HttpProbe probe(second.caPath());
    const QUrl channels = second.url(QStringLiteral("https"), QStringLiteral("/api/v4/lumo/channels"));
    const ProbeReply reply = probe.get(
        channels, {{"Authorization", TestSigner::authorization(channels, TestSigner::now(), token, userid)}});
    QCOMPARE(reply.error, QNetworkReply::NoError);
    QCOMPARE(reply.status, 200);
}

void ServiceHttpTest::updateCheckSaysNoUpdateByDefault()
{
    const ProbeReply reply =
        m_probe->get(url(QStringLiteral("/api/v2/appsupport/CheckVersion"), "https"),
                     {{"User-Agent", TestSigner::agent()}, {"DravoUserAgent", TestSigner::agent()}});
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.contentType().startsWith("application/json"));
    QCOMPARE(QString::fromUtf8(reply.body), QStringLiteral("\"暂无更新\""));
}

void ServiceHttpTest::updateCheckOffersAnUpdateWhenAsked()
{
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
    const QJsonObject update = jsonObject(offered.body);
    QCOMPARE(update.value(QStringLiteral("version")).toString(), QStringLiteral("3.6.0"));
    QCOMPARE(update.value(QStringLiteral("publish_date")).toString(), QStringLiteral("2019-01-01"));
    QCOMPARE(update.value(QStringLiteral("info")).toString(), QStringLiteral("修复"));
    const QUrl installer(update.value(QStringLiteral("url")).toString());
    QVERIFY(installer.path().endsWith(QStringLiteral("lumo_update.exe")));
    const ProbeReply download = probe.get(installer); // plain, unsigned, as the client downloads it
    QCOMPARE(download.status, 200);
    QVERIFY(download.body.size() > 1024);

    const QByteArray current = "/kelmar_lumo_es_desktop/3.6.0/127.0.0.1/";
    const ProbeReply upToDate = probe.get(check, {{"User-Agent", current}, {"DravoUserAgent", current}});
    QCOMPARE(QString::fromUtf8(upToDate.body), QStringLiteral("\"暂无更新\""));
}

void ServiceHttpTest::crossOriginReadsAreAllowed()
{
    const QUrl channels = url(QStringLiteral("/api/v4/lumo/channels"));
    const ProbeReply fromFile =
        m_probe->get(channels, {{"Origin", "null"},
                                {"Authorization", TestSigner::authorization(channels, TestSigner::now())}});
    QCOMPARE(fromFile.status, 200);
    QCOMPARE(fromFile.header("Access-Control-Allow-Origin"), QByteArray("null"));
    QCOMPARE(fromFile.header("Access-Control-Allow-Credentials"), QByteArray("true"));

    const ProbeReply preflight = m_probe->send("OPTIONS", channels, {},
                                               {{"Origin", "null"},
                                                {"Access-Control-Request-Method", "GET"},
                                                {"Access-Control-Request-Headers", "authorization"}});
    QCOMPARE(preflight.status, 204);
    QVERIFY(preflight.header("Access-Control-Allow-Headers").contains("Authorization"));

    // Errors are readable across origins too, so pages can show the message.
    const ProbeReply refused = m_probe->get(channels, {{"Origin", "null"}});
    QCOMPARE(refused.status, 401);
    QCOMPARE(refused.header("Access-Control-Allow-Origin"), QByteArray("null"));
}

void ServiceHttpTest::rangeRequestsForPlayers()
{
    const QString audio =
        QLatin1Char('/') + m_articles.first().toObject().value(QStringLiteral("audio_file")).toString();
    const QByteArray whole = contentFile(audio.mid(1));
    const ProbeReply part = m_probe->get(url(audio), {{"Range", "bytes=100-199"}});
    QCOMPARE(part.status, 206);
    QCOMPARE(part.body, whole.mid(100, 100));
    QCOMPARE(part.header("Content-Range"), "bytes 100-199/" + QByteArray::number(whole.size()));
    QCOMPARE(m_probe->get(url(audio), {{"Range", "bytes=999999999-"}}).status, 416);
}

void ServiceHttpTest::hostHeaderIsNotTrustedBlindly()
{
    const QString id = m_articles.first().toObject().value(QStringLiteral("uuid")).toString();
    const QUrl link = url("/api/v3/media/Mp3/" + id);
    const ProbeReply reply =
        m_probe->get(link, {{"Host", "evil.example\"/><x"},
                            {"Authorization", TestSigner::authorization(link, TestSigner::now())}});
    QCOMPARE(reply.status, 200);
    const QString target = QJsonDocument::fromJson("[" + reply.body + "]").array().first().toString();
    QVERIFY2(
        target.startsWith(QStringLiteral("http://127.0.0.1:") + QString::number(m_service->port()) + "/"),
        qPrintable(target));
}

void ServiceHttpTest::faultControls_data()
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

void ServiceHttpTest::faultControls()
{
    QFETCH(QString, route);
    QFETCH(QString, fault);
    QFETCH(QString, scheme);
    const QJsonObject entry =
        article([](const QJsonObject& a) { return !a.value("archive_redirect").toBool(); });
    const QString id = entry.value(QStringLiteral("uuid")).toString();
    QString path;
    QString file;
    if (route == QStringLiteral("archive")) {
        path = "/api/v4/lumo/archive/" + id + "?type=0";
        file = entry.value(QStringLiteral("archive_file")).toString();
    } else if (route == QStringLiteral("media-file")) {
        path = QLatin1Char('/') + entry.value(QStringLiteral("audio_file")).toString();
        file = entry.value(QStringLiteral("audio_file")).toString();
    } else {
        path = "/api/v4/lumo/sentence/" + id;
        file = entry.value(QStringLiteral("sentence_file")).toString();
    }
    const QByteArray whole = contentFile(file);
    const QUrl target = url(path, scheme);

    armFault(route, fault);
    const ProbeReply faulty = signedGet(target);
    if (fault == QStringLiteral("http-500")) {
        QCOMPARE(faulty.status, 500);
        QCOMPARE(jsonObject(faulty.body).value(QStringLiteral("error")).toString(),
                 QStringLiteral("injected_fault"));
    } else if (fault == QStringLiteral("wrong-content-type")) {
        QCOMPARE(faulty.status, 200);
        QCOMPARE(faulty.contentType(), QByteArray("application/octet-stream"));
        QCOMPARE(faulty.body, whole);
    } else if (fault == QStringLiteral("cut-body")) {
        QVERIFY(faulty.finished);
        QVERIFY2(faulty.error != QNetworkReply::NoError, "a cut transfer must not look complete");
        QVERIFY(faulty.body.size() < whole.size());
    } else {
        QCOMPARE(faulty.error, QNetworkReply::NoError);
        QCOMPARE(faulty.body, whole);
    }
    // Armed for one request only.
    const ProbeReply next = signedGet(target);
    QCOMPARE(next.error, QNetworkReply::NoError);
    QCOMPARE(next.body, whole);
}

void ServiceHttpTest::faultControlsExistOnlyWithTheFlag()
{
    const ProbeReply bad =
        m_probe->post(url(QStringLiteral("/control/faults")), "{\"route\":\"nope\",\"fault\":\"cut-body\"}");
    QCOMPARE(bad.status, 400);

    ServiceProcess plain;
    QString error;
    QVERIFY2(plain.start(&error), qPrintable(error));
    HttpProbe probe(plain.caPath());
    const ProbeReply reply = probe.post(plain.url(QStringLiteral("http"), QStringLiteral("/control/faults")),
                                        "{\"route\":\"archive\",\"fault\":\"http-500\"}");
    QCOMPARE(reply.status, 404);
}

void ServiceHttpTest::malformedInputGetsJsonErrors_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("garbage request line") << QByteArray("GARBAGE\x01 / HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("bad version") << QByteArray("GET / HTTP/9\r\nHost: x\r\n\r\n") << 400;
    QTest::newRow("header too large")
        << "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(20000, 'a') + "\r\n\r\n"
        << 431;
    QTest::newRow("body too large") << QByteArray("POST /api/v4/lumo/user/guest HTTP/1.1\r\nHost: x\r\n"
                                                  "Content-Length: 100000\r\n\r\n")
                                    << 413;
    QTest::newRow("bad content length")
        << QByteArray("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n") << 400;
    // Looks like the start of a TLS ClientHello, then goes wrong: the handshake fails.
    QTest::newRow("broken TLS handshake")
        << QByteArray("\x16\x03\x01\x00\x30\x01\x00\x00\x2c", 9) + QByteArray(48, 'j') << 0;
    QTest::newRow("TLS-like bytes that are no handshake")
        << QByteArray("\x16\x03\x01\x00\x05junkjunkjunk", 17) << 400;
}

void ServiceHttpTest::malformedInputGetsJsonErrors()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_service->port());
    QVERIFY(socket.waitForConnected(10000));
    socket.write(request);
    socket.flush();
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    answer += socket.readAll();
    if (status == 0) {
        QVERIFY(!answer.startsWith("HTTP/"));
    } else {
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.left(80).constData());
        const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
        QVERIFY(!jsonObject(body).value(QStringLiteral("error")).toString().isEmpty());
    }
    // And the service is still there.
    QVERIFY(m_service->isRunning());
    QCOMPARE(m_probe->get(url(QStringLiteral("/"))).status, 200);
}

void ServiceHttpTest::unknownRoutesAndMethods()
{
    const ProbeReply missing = m_probe->get(url(QStringLiteral("/api/v9/nothing")));
    QCOMPARE(missing.status, 404);
    QCOMPARE(jsonObject(missing.body).value(QStringLiteral("error")).toString(), QStringLiteral("not_found"));
    const ProbeReply traversal = m_probe->get(url(QStringLiteral("/pool/../catalog.json")));
    QCOMPARE(traversal.status, 404);
    const ProbeReply put = m_probe->send("PUT", url(QStringLiteral("/api/v4/lumo/channels")), "{}", {});
    QCOMPARE(put.status, 405);
    QVERIFY(!put.header("Allow").isEmpty());
}

QTEST_GUILESS_MAIN(ServiceHttpTest)
#include "ServiceHttpTest.moc"
