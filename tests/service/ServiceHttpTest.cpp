/*
 * Starts the service once for the whole test case through the shared ServiceClient and checks its
 * HTTP surface from outside: plain and TLS answers on one port, which routes demand a signature
 * and which error each bad signature yields, the shapes of the JSON listings, and the downloads
 * each article needs. The route helper imitates the client's download engine. It recurses through
 * media links and redirects and fills a Downloaded record. The download test then compares that
 * record with ServiceClient::contentFile for the names the catalogue lists. Each data-driven check
 * pairs a _data slot that builds rows with a slot that fetches them.
 */
#include "ServiceClient.h"
#include "TestSigner.h"

#include <QJsonDocument>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QtTest>

// The real service binary on loopback, driven by a real Qt client: both schemes on one port,
// signatures, every route's answer, the download routing the client applies, the signed media
// URL, cookies and cross-origin reads.
class ServiceHttpTest : public QObject
{
    Q_OBJECT

private slots:
    // Any start failure aborts the whole test case with the service's output as message. The size
    // check guards the later tests, which need both redirected and direct archives, both
    // redirected and direct media, and at least one video among the articles.
    void initTestCase();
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
    void crossOriginReadsAreAllowed();
    void rangeRequestsForPlayers();

private:
    // Collects what route finds across all hops for one article. Each payload lands in the field
    // chosen by its reply's Content-Type, and the two flags record whether an archive or a media
    // redirect was followed.
    struct Downloaded
    {
        QByteArray archive;
        QByteArray media;
        QByteArray mediaType;
        QByteArray sentence;
        bool archiveRedirected = false;
        bool mediaRedirected = false;
    };

    // depth counts hops from the first request, which starts at 0.
    void route(const QUrl& from, const ProbeReply& reply, Downloaded& files, int depth);

    // One service and one probe are shared by every test function, so cookies set by guest sign-in
    // stay in the probe's jar for the requests that follow.
    ServiceClient m_client;
};

void ServiceHttpTest::initTestCase()
{
    QString error;
    QVERIFY2(m_client.start({}, &error), qPrintable(error));
    QVERIFY(m_client.articles().size() >= 9);
}

void ServiceHttpTest::cleanupTestCase()
{
    m_client.stop();
}

void ServiceHttpTest::certificateAuthorityInStateFolder()
{
    // The CA file must sit directly in the state folder, hold exactly one self-signed certificate,
    // and have no file with a .tmp suffix left beside it.
    QCOMPARE(m_client.service().caPath(), m_client.service().stateFolder() + QStringLiteral("/ca.pem"));
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(m_client.service().caPath());
    QCOMPARE(authority.size(), 1);
    QVERIFY(authority.first().isSelfSigned());
    QVERIFY(!QFile::exists(m_client.service().caPath() + QStringLiteral(".tmp")));
}

void ServiceHttpTest::samePortAnswersHttpAndHttps_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    QTest::newRow("http") << "http"
                          << "127.0.0.1";
    QTest::newRow("https by address") << "https"
                                      << "127.0.0.1";
    // Requesting by name as well as by address means the probe must accept the certificate for
    // both host forms.
    QTest::newRow("https by name") << "https"
                                   << "localhost";
}

void ServiceHttpTest::samePortAnswersHttpAndHttps()
{
    QFETCH(QString, scheme);
    QFETCH(QString, host);
    // The probe verifies the certificate against the service's own authority.
    const ProbeReply reply = m_client.probe().get(m_client.service().url(scheme, QStringLiteral("/"), host));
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

    // The catalogue stores these paths without a leading slash, so one is prepended to turn them
    // into request paths.
    const QJsonObject first = m_client.articles().first().toObject();
    const QString thumbnail = QLatin1Char('/') + first.value(QStringLiteral("thumbnail")).toString();
    const QString audio = QLatin1Char('/') + first.value(QStringLiteral("audio_file")).toString();
    // An article whose archive is served directly, so a HEAD on its archive route answers 200 with
    // a zip type instead of a redirect.
    const QJsonObject direct =
        m_client.article([](const QJsonObject& a) { return !a.value("archive_redirect").toBool(); });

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
    // Lower-casing the whole thumbnail path must still reach the same image, so the service's file
    // lookup ignores case.
    QTest::newRow("thumbnail, lower-case name")
        << QByteArray("GET") << thumbnail.toLower() + "?v=3" << QByteArray("image/jpeg") << 200;
    QTest::newRow("media file") << QByteArray("GET") << audio << QByteArray("audio/mpeg") << 200;
    QTest::newRow("HEAD of a signed route")
        << QByteArray("HEAD") << "/api/v4/lumo/archive/" + direct.value("uuid").toString() + "?type=0"
        << QByteArray("application/zip") << 200;
    // An empty expected type passes any Content-Type, since startsWith of an empty array is true;
    // only the 204 is really checked in this row.
    QTest::newRow("preflight") << QByteArray("OPTIONS") << "/api/v4/lumo/channels" << QByteArray() << 204;
}

void ServiceHttpTest::openEndpointsNeedNoSignature()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, type);
    QFETCH(int, status);
    const ProbeReply reply = m_client.probe().send(verb, m_client.url(path), {}, {});
    QCOMPARE(reply.status, status);
    QVERIFY2(reply.contentType().startsWith(type), reply.contentType().constData());
    // HEAD and OPTIONS answers carry no body, so only GET rows require one.
    if (verb == "GET")
        QVERIFY(!reply.body.isEmpty());
}

void ServiceHttpTest::signedRoutesRefuseUnsignedRequests_data()
{
    QTest::addColumn<QString>("path");
    const QString id = m_client.articles().first().toObject().value(QStringLiteral("uuid")).toString();
    const QString channel = m_client.channels().first().toObject().value(QStringLiteral("uuid")).toString();
    QTest::newRow("archive") << "/api/v4/lumo/archive/" + id + "?type=0";
    QTest::newRow("archive file") << "/files/archive/" + id + ".zip";
    QTest::newRow("media link") << "/api/v3/media/Mp3/" + id;
    QTest::newRow("media redirect") << "/api/v3/media/file/" + id;
    // Carries the agent query but no signature, so even the signed-media form falls back to
    // missing_authorization.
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
    const ProbeReply reply = m_client.probe().get(m_client.url(path));
    // Every signed route answers the same way when no Authorization header is sent: 401, a JSON
    // body, error missing_authorization and a non-empty message.
    QCOMPARE(reply.status, 401);
    QVERIFY(reply.contentType().startsWith("application/json"));
    QCOMPARE(ServiceClient::jsonObject(reply.body).value(QStringLiteral("error")).toString(),
             QStringLiteral("missing_authorization"));
    QVERIFY(!ServiceClient::jsonObject(reply.body).value(QStringLiteral("message")).toString().isEmpty());
}

void ServiceHttpTest::signatureFailuresAre401WithJson_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QString>("error");

    const QString id = m_client.articles().first().toObject().value(QStringLiteral("uuid")).toString();
    const QString path = "/api/v4/lumo/archive/" + id + "?type=0";
    const QUrl target = m_client.url(path);
    // All rows sign against this same now except the two timing rows. Those move the stamp 3600 to
    // either side of it, which puts it outside the window the service accepts.
    const qint64 now = TestSigner::now();
    // Signed for a different archive id than the one requested, so the signature no longer fits
    // the target.
    QTest::newRow("wrong signature") << "http"
                                     << TestSigner::authorization(
                                            m_client.url("/api/v4/lumo/archive/other?type=0"), now)
                                     << "signature_mismatch";
    // Signing the path without ?type=0 while the request carries it shows that the query is part
    // of the signed text.
    QTest::newRow("path only, query sent")
        << "http" << TestSigner::authorization(m_client.url("/api/v4/lumo/archive/" + id), now)
        << "signature_mismatch";
    QTest::newRow("expired") << "http" << TestSigner::authorization(target, now - 3600)
                             << "signature_expired";
    QTest::newRow("from the future") << "https"
                                     << TestSigner::authorization(m_client.url(path, "https"), now + 3600)
                                     << "signature_expired";
    // A token and user id the service never issued. The header is well formed, so the failure is
    // unknown_token rather than a mismatch.
    QTest::newRow("unknown token") << "https"
                                   << TestSigner::authorization(m_client.url(path, "https"), now,
                                                                "feedfacefeedface", "100001")
                                   << "unknown_token";
    // Bytes that do not parse as an authorization at all.
    QTest::newRow("garbage") << "http" << QByteArray("QYN !!!") << "malformed_authorization";
}

void ServiceHttpTest::signatureFailuresAre401WithJson()
{
    QFETCH(QString, scheme);
    QFETCH(QByteArray, authorization);
    QFETCH(QString, error);
    const QString id = m_client.articles().first().toObject().value(QStringLiteral("uuid")).toString();
    // Each row's header was signed for this same path under the row's scheme, except in the two
    // mismatch rows. So the timing and token rows fail only on the one thing they change.
    const ProbeReply reply = m_client.probe().get(
        m_client.url("/api/v4/lumo/archive/" + id + "?type=0", scheme), {{"Authorization", authorization}});
    QCOMPARE(reply.status, 401);
    QVERIFY(reply.contentType().startsWith("application/json"));
    QCOMPARE(ServiceClient::jsonObject(reply.body).value(QStringLiteral("error")).toString(), error);
}

void ServiceHttpTest::listingApiShapes()
{
    // Walks the channel list and fetches each channel over https. The per-channel article counts
    // must add up to the size of the catalogue.
    const ProbeReply channels = m_client.signedGet(m_client.url(QStringLiteral("/api/v4/lumo/channels")));
    QCOMPARE(channels.status, 200);
    QVERIFY(channels.contentType().startsWith("application/json"));
    const QJsonArray list =
        ServiceClient::jsonObject(channels.body).value(QStringLiteral("channels")).toArray();
    QVERIFY(list.size() >= 3);
    int articleTotal = 0;
    for (const QJsonValue& value : list) {
        const QJsonObject channel = value.toObject();
        for (const char* key : {"uuid", "title", "title_cn", "description_cn", "level", "thumbnail_url"})
            QVERIFY2(!channel.value(QLatin1String(key)).toString().isEmpty(), key);
        // Thumbnail URLs point into /pool/ and carry a query string, like the ?v=3 form fetched in
        // openEndpointsNeedNoSignature.
        QVERIFY(channel.value(QStringLiteral("thumbnail_url")).toString().contains(QStringLiteral("/pool/")));
        QVERIFY(channel.value(QStringLiteral("thumbnail_url")).toString().contains(QLatin1Char('?')));

        const QString channelId = channel.value(QStringLiteral("uuid")).toString();
        const ProbeReply detail =
            m_client.signedGet(m_client.url("/api/v4/lumo/channel/" + channelId, QStringLiteral("https")));
        QCOMPARE(detail.status, 200);
        const QJsonObject body = ServiceClient::jsonObject(detail.body);
        QCOMPARE(body.value(QStringLiteral("channel")).toObject().value(QStringLiteral("uuid")).toString(),
                 channelId);
        const QJsonArray articles = body.value(QStringLiteral("articles")).toArray();
        // Each channel's article_count must match the number of articles its detail lists.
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
    QCOMPARE(articleTotal, m_client.articles().size());

    const QString id = m_client.articles().first().toObject().value(QStringLiteral("uuid")).toString();
    const ProbeReply detail = m_client.signedGet(m_client.url("/api/v4/lumo/article/" + id));
    QCOMPARE(detail.status, 200);
    const QJsonObject body = ServiceClient::jsonObject(detail.body);
    QCOMPARE(body.value(QStringLiteral("article")).toObject().value(QStringLiteral("uuid")).toString(), id);
    // sentences and start_times are parallel arrays: start_times[i] repeats sentences[i].start_ms.
    // For example, a sentence with start_ms 1200 needs 1200 at the same index.
    const QJsonArray sentences = body.value(QStringLiteral("sentences")).toArray();
    const QJsonArray starts = body.value(QStringLiteral("start_times")).toArray();
    QVERIFY(!sentences.isEmpty());
    QCOMPARE(starts.size(), sentences.size());
    for (int i = 0; i < sentences.size(); ++i)
        QCOMPARE(sentences[i].toObject().value(QStringLiteral("start_ms")).toInt(), starts[i].toInt());

    // Unknown ids give 404 once the signature is valid, unlike the 401 that unsigned requests get.
    QCOMPARE(m_client.signedGet(m_client.url(QStringLiteral("/api/v4/lumo/article/no-such-article"))).status,
             404);
    QCOMPARE(m_client.signedGet(m_client.url(QStringLiteral("/api/v4/lumo/channel/no-such-channel"))).status,
             404);
}

// What the client's download engine does with a finished reply: routed by its Content-Type,
// a media link followed to the file, a redirect followed when its Location names a ".zip" or
// ".mp3" file.
void ServiceHttpTest::route(const QUrl& from, const ProbeReply& reply, Downloaded& files, int depth)
{
    // A media link followed by a redirect to the file reaches depth 2, so reaching depth 4 points
    // at a routing loop.
    QVERIFY2(depth < 4, "too many hops");
    // A 302 passes whatever its error field says, because redirects are followed here by hand, not
    // by the network stack.
    QCOMPARE(reply.error == QNetworkReply::NoError || reply.status == 302, true);
    const QByteArray type = reply.contentType();
    const QByteArray location = reply.header("Location");
    if (type.contains("application/json")) {
        // A JSON answer to a URL containing mp3 in any case is a media link. Its body is a quoted
        // URL string, so stripping the quotes leaves the bare address, which is then fetched
        // signed one hop deeper.
        if (from.toString().toLower().contains(QStringLiteral("mp3"))) {
            QByteArray link = reply.body;
            link.replace('"', QByteArray());
            const QUrl next(QString::fromUtf8(link));
            route(next, m_client.signedGet(next), files, depth + 1);
        }
        // Sentence files are JSON themselves, so they are recognised by the URL that was requested
        // rather than by their type.
        if (from.toString().contains(QStringLiteral("sentence")))
            files.sentence = reply.body;
    }
    // These type checks run independently on every reply, while the redirect branch below makes
    // sure a redirect brings no zip or JSON body with it.
    if (type.contains("audio") || type.contains("video")) {
        files.media = reply.body;
        files.mediaType = type;
    }
    if (type.contains("zip"))
        files.archive = reply.body;
    // The Location must be an absolute URL. The flag set in each branch is compared later with the
    // catalogue's archive_redirect or media_redirect value.
    if (!location.isEmpty()) {
        QCOMPARE(reply.status, 302);
        QVERIFY(!type.contains("zip") && !type.contains("json")); // a redirect's own body is not content
        const QUrl next(QString::fromUtf8(location));
        QVERIFY2(next.isValid() && !next.isRelative(), location.constData());
        if (location.contains(".zip")) {
            files.archiveRedirected = true;
            route(next, m_client.signedGet(next), files, depth + 1);
        } else if (location.contains(".mp3")) {
            files.mediaRedirected = true;
            route(next, m_client.signedGet(next), files, depth + 1);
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
    for (const QJsonValue& value : m_client.articles()) {
        const QJsonObject entry = value.toObject();
        const QString id = entry.value(QStringLiteral("uuid")).toString();
        Downloaded files;
        const QUrl archive = m_client.url("/api/v4/lumo/archive/" + id + "?type=0");
        const QUrl link = m_client.url("/api/v3/media/Mp3/" + id);
        const QUrl sentence = m_client.url("/api/v4/lumo/sentence/" + id, QStringLiteral("https"));
        // All three chains share one Downloaded, so the archive, the media and the sentence file
        // from separate requests end up in a single record.
        route(archive, m_client.signedGet(archive), files, 0);
        route(link, m_client.signedGet(link), files, 0);
        route(sentence, m_client.signedGet(sentence), files, 0);
        // A failed QVERIFY or QCOMPARE inside route returns only from route. The caller therefore
        // checks for failure here and stops, instead of comparing half-filled results.
        if (QTest::currentTestFailed())
            return;

        // Each payload must equal the content file the catalogue names for it.
        QCOMPARE(files.archive,
                 ServiceClient::contentFile(entry.value(QStringLiteral("archive_file")).toString()));
        QVERIFY(files.archive.startsWith("PK\x03\x04"));
        QCOMPARE(files.media,
                 ServiceClient::contentFile(entry.value(QStringLiteral("media_file")).toString()));
        QCOMPARE(files.sentence,
                 ServiceClient::contentFile(entry.value(QStringLiteral("sentence_file")).toString()));
        QVERIFY(ServiceClient::jsonObject(files.sentence).value(QStringLiteral("sentences")).isArray());
        // media_kind picks the expected type: video articles must be served as video/mp4, all
        // others as audio/mpeg.
        if (entry.value(QStringLiteral("media_kind")).toString() == QStringLiteral("video")) {
            QVERIFY(files.mediaType.startsWith("video/mp4"));
            ++videos;
        } else {
            QVERIFY(files.mediaType.startsWith("audio/mpeg"));
        }
        QCOMPARE(files.archiveRedirected, entry.value(QStringLiteral("archive_redirect")).toBool());
        QCOMPARE(files.mediaRedirected, entry.value(QStringLiteral("media_redirect")).toBool());
        // Each bool adds as 0 or 1, so these totals count the articles that took each redirect
        // path.
        archivesRedirected += files.archiveRedirected;
        mediaRedirected += files.mediaRedirected;
    }
    // Every routing path of the client is in use.
    QVERIFY(archivesRedirected > 0 && archivesRedirected < m_client.articles().size());
    QVERIFY(mediaRedirected > 0 && mediaRedirected < m_client.articles().size());
    QVERIFY(videos >= 1);
}

void ServiceHttpTest::signedMediaUrl()
{
    const QJsonObject entry = m_client.articles().first().toObject();
    const QString id = entry.value(QStringLiteral("uuid")).toString();
    // The authority is written with its port, matching the service's listening address.
    const QString host = QStringLiteral("127.0.0.1:") + QString::number(m_client.service().port());
    // Signed for the current time, so the GET below falls inside the accepted window.
    const QUrl signedUrl(TestSigner::mediaUrl(host, id, TestSigner::now()));
    QVERIFY(signedUrl.isValid());

    const ProbeReply audio = m_client.probe().get(signedUrl);
    QCOMPARE(audio.status, 200);
    QVERIFY(audio.contentType().startsWith("audio/mpeg"));
    QCOMPARE(audio.body, ServiceClient::contentFile(entry.value(QStringLiteral("audio_file")).toString()));

    // The player first resolves the address with an unsigned HEAD and gets a plain one.
    const ProbeReply head = m_client.probe().head(signedUrl);
    // The HEAD gets a 302 to a plain .mp3 path, and that path then loads unsigned with 200.
    QCOMPARE(head.status, 302);
    QVERIFY(head.header("Location").endsWith(".mp3"));
    QCOMPARE(m_client.probe().get(QUrl(QString::fromUtf8(head.header("Location")))).status, 200);

    // The same URL stamped 3600 earlier is refused as stale.
    const QUrl stale(TestSigner::mediaUrl(host, id, TestSigner::now() - 3600));
    QCOMPARE(m_client.probe().get(stale).status, 401);
    QString tampered = signedUrl.toString();
    // The authority in the URL is followed by a colon and the port, so this pattern cannot match
    // it. It only changes text later in the URL, and the signature_mismatch answer shows that this
    // text is covered by the signature.
    tampered.replace(QStringLiteral("127.0.0.1/"), QStringLiteral("127.0.0.2/")); // the agent text is signed
    const ProbeReply refused = m_client.probe().get(QUrl(tampered));
    QCOMPARE(refused.status, 401);
    QCOMPARE(ServiceClient::jsonObject(refused.body).value(QStringLiteral("error")).toString(),
             QStringLiteral("signature_mismatch"));
}

void ServiceHttpTest::guestSignInSetsCookiesTheSignerUses()
{
    const QUrl signIn = m_client.url(QStringLiteral("/api/v4/lumo/user/guest"));
    // The POST is signed without a token. The service answers with a userid in JSON and puts token
    // and userid cookies in the probe's jar.
    const ProbeReply reply = m_client.signedSend("POST", signIn);
    QCOMPARE(reply.status, 200);
    const QJsonObject body = ServiceClient::jsonObject(reply.body);
    const QString userid = body.value(QStringLiteral("userid")).toString();
    QVERIFY(!userid.isEmpty());

    QByteArray token;
    QByteArray cookieUser;
    // The cookies are read back for the https channels URL, a different path from sign-in, so they
    // must apply there too.
    const QList<QNetworkCookie> cookies = m_client.probe().manager().cookieJar()->cookiesForUrl(
        m_client.url(QStringLiteral("/api/v4/lumo/channels"), "https"));
    for (const QNetworkCookie& cookie : cookies) {
        if (cookie.name() == "token")
            token = cookie.value();
        if (cookie.name() == "userid")
            cookieUser = cookie.value();
    }
    QVERIFY(!token.isEmpty());
    QCOMPARE(QString::fromUtf8(cookieUser), userid);

    // Passing the cookie values signs the request with that token and user id, and user info must
    // then name the guest just created.
    const ProbeReply me = m_client.signedGet(m_client.url(QStringLiteral("/api/v4/lumo/user/info"), "https"),
                                             token, cookieUser);
    QCOMPARE(me.status, 200);
    QCOMPARE(ServiceClient::jsonObject(me.body).value(QStringLiteral("userid")).toString(), userid);
    // Without a token there is nobody signed in.
    QCOMPARE(m_client.signedGet(m_client.url(QStringLiteral("/api/v4/lumo/user/info"))).status, 401);
    // A token with someone else's user id is refused.
    QCOMPARE(m_client.signedGet(m_client.url(QStringLiteral("/api/v4/lumo/channels")), token, "1").status,
             401);

    // A client holding a token the service has forgotten can still sign in again.
    const ProbeReply again = m_client.probe().post(
        signIn, {},
        {{"Authorization", TestSigner::authorization(signIn, TestSigner::now(), "feedfacefeedface", "9")}});
    QCOMPARE(again.status, 200);
    // A different userid shows that the unknown token was ignored and a new guest was created,
    // instead of an earlier user being returned.
    QVERIFY(ServiceClient::jsonObject(again.body).value(QStringLiteral("userid")).toString() != userid);
    // HEAD is unsigned and must not hand out tokens.
    QCOMPARE(m_client.probe().head(signIn).status, 405);
}

void ServiceHttpTest::crossOriginReadsAreAllowed()
{
    const QUrl channels = m_client.url(QStringLiteral("/api/v4/lumo/channels"));
    // Origin null is what a page opened from a file sends. The service echoes it and allows
    // credentials, so such a page can send cookies and read the answer.
    const ProbeReply fromFile = m_client.probe().get(
        channels,
        {{"Origin", "null"}, {"Authorization", TestSigner::authorization(channels, TestSigner::now())}});
    QCOMPARE(fromFile.status, 200);
    QCOMPARE(fromFile.header("Access-Control-Allow-Origin"), QByteArray("null"));
    QCOMPARE(fromFile.header("Access-Control-Allow-Credentials"), QByteArray("true"));

    const ProbeReply preflight = m_client.probe().send("OPTIONS", channels, {},
                                                       {{"Origin", "null"},
                                                        {"Access-Control-Request-Method", "GET"},
                                                        {"Access-Control-Request-Headers", "authorization"}});
    QCOMPARE(preflight.status, 204);
    // The request names authorization in lower case while the check looks for Authorization.
    // QByteArray::contains is case-sensitive, so the service must list the header with that
    // spelling.
    QVERIFY(preflight.header("Access-Control-Allow-Headers").contains("Authorization"));

    // Errors are readable across origins too, so pages can show the message.
    const ProbeReply refused = m_client.probe().get(channels, {{"Origin", "null"}});
    QCOMPARE(refused.status, 401);
    QCOMPARE(refused.header("Access-Control-Allow-Origin"), QByteArray("null"));
}

void ServiceHttpTest::rangeRequestsForPlayers()
{
    // The catalogue path gets a leading slash to become a request path, and mid(1) strips it again
    // for contentFile.
    const QString audio =
        QLatin1Char('/') +
        m_client.articles().first().toObject().value(QStringLiteral("audio_file")).toString();
    const QByteArray whole = ServiceClient::contentFile(audio.mid(1));
    // Range ends are inclusive: bytes 100 to 199 are 100 bytes, hence mid(100, 100). Content-Range
    // gives the full size after the slash, for example bytes 100-199/N for an N-byte file.
    const ProbeReply part = m_client.probe().get(m_client.url(audio), {{"Range", "bytes=100-199"}});
    QCOMPARE(part.status, 206);
    QCOMPARE(part.body, whole.mid(100, 100));
    QCOMPARE(part.header("Content-Range"), "bytes 100-199/" + QByteArray::number(whole.size()));
    // A start offset beyond the end of the file cannot be satisfied and must give 416.
    QCOMPARE(m_client.probe().get(m_client.url(audio), {{"Range", "bytes=999999999-"}}).status, 416);
}

QTEST_GUILESS_MAIN(ServiceHttpTest)
#include "ServiceHttpTest.moc"
