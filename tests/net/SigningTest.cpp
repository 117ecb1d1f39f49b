/*
 * Tests the request signing helpers of Signing, the host checks of ServiceHost and the installer
 * path, mostly against fixed expected outputs. The rows cover HMAC-SHA1 URL signatures in base64,
 * timestamp text, the part of a URL that gets signed, the authorization JSON and header built from
 * these, cookie lookup, agent text built from a host address, and signRequest, which puts all of
 * it on a QNetworkRequest. Several expected values recur across slots: the 1700000000 timestamp
 * text and the path-and-query signature come back inside the authorization header of
 * signRequestSetsHeadersInOrder. tokenJsonHeadUsesClock fixes the time with ManualClock, and
 * apiUrlUsesConfiguredHost sets the service host through an environment variable.
 */
#include "support/ManualClock.h"

#include "net/Installer.h"
#include "net/ServiceHost.h"
#include "net/Signing.h"

#include <QHostAddress>
#include <QNetworkCookie>
#include <QNetworkInterface>
#include <QNetworkRequest>
#include <QUrl>
#include <QtTest>

class SigningTest : public QObject
{
    Q_OBJECT

private slots:
    void urlSignatureKnownAnswers_data();
    void urlSignatureKnownAnswers();
    void timestamp_data();
    void timestamp();
    void signedPathText_data();
    void signedPathText();
    void authorizationJsonKeepsOrderAndValues();
    void authorizationHeaderIsSchemeWordAndBase64();
    void cookieValueTakesFirstExactName();
    void agentText_data();
    void agentText();
    void userAgentStringUsesFirstHostAddress();
    void tokenJsonHeadUsesClock();
    void signRequestSetsHeadersInOrder();
    void serviceScope_data();
    void serviceScope();
    void apiUrlUsesConfiguredHost();
    void installerPathInDataDirectory();
};

void SigningTest::urlSignatureKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("expected");

    // RFC 2202, HMAC-SHA1 test cases 1-7 (digests in hex).
    QTest::newRow("rfc2202 1") << QByteArray(20, '\x0b') << QByteArray("Hi There")
                               << QByteArray::fromHex("b617318655057264e28bc0b6fb378c8ef146be00").toBase64();
    QTest::newRow("rfc2202 2") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                               << QByteArray::fromHex("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79").toBase64();
    QTest::newRow("rfc2202 3") << QByteArray(20, '\xaa') << QByteArray(50, '\xdd')
                               << QByteArray::fromHex("125d7342b9ac11cd91a39af48aa17b4f63f175d3").toBase64();
    QTest::newRow("rfc2202 4") << QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819")
                               << QByteArray(50, '\xcd')
                               << QByteArray::fromHex("4c9007f4026250c6bc8414f9bf50c86c2d7235da").toBase64();
    QTest::newRow("rfc2202 5") << QByteArray(20, '\x0c') << QByteArray("Test With Truncation")
                               << QByteArray::fromHex("4c1a03424b55e07fe7f27be1d58bb9324a9a5a04").toBase64();
    // An 80-byte key is longer than SHA-1's 64-byte block, so HMAC hashes the key first; the next
    // row also makes the data span more than one block.
    QTest::newRow("rfc2202 6 key longer than a block")
        << QByteArray(80, '\xaa') << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
        << QByteArray::fromHex("aa4ae5e15272d00e95705637ce8a3b55ed402112").toBase64();
    QTest::newRow("rfc2202 7 key and data longer than a block")
        << QByteArray(80, '\xaa')
        << QByteArray("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data")
        << QByteArray::fromHex("e8e99d0f45237d786d6bbaa7965c7808bbff1a91").toBase64();

    // The service's salt, answers computed with `openssl dgst -sha1 -hmac`.
    QTest::newRow("salt, path and query") << Signing::salt() << QByteArray("/api/v4/lumo/archive/42?type=0")
                                          << QByteArray("bmarP/+8Qjaobj8btGcfLOkqTX8=");
    // The messages have the shapes signedPathText produces: ":8080/x" is its output for a URL with
    // an explicit port, and the path-and-query row's signature reappears as urlsign in
    // signRequestSetsHeadersInOrder.
    QTest::newRow("salt, port and path")
        << Signing::salt() << QByteArray(":8080/x") << QByteArray("O9e5M7w4KEWUiYu2cnfeZ/TMw78=");
    QTest::newRow("salt, media path")
        << Signing::salt() << QByteArray("/api/v3/media/mp3/7?agent=/kelmar_lumo_es_desktop/3.5.0/127.0.0.1/")
        << QByteArray("QI+lx8vFGgU7cr4CkJYy4PcFfng=");
}

void SigningTest::urlSignatureKnownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, expected);

    // A SHA-1 HMAC is 20 bytes, which base64 turns into 28 characters ending in one padding sign.
    const QString signature = urlSignature(key, message);
    QCOMPARE(signature, QString::fromLatin1(expected));
    QCOMPARE(signature.size(), 28);
}

void SigningTest::timestamp_data()
{
    QTest::addColumn<qint64>("unixSeconds");
    QTest::addColumn<QString>("expected");

    // The text for 1700000000 is the same "t" value that the authorization and token rows below
    // expect.
    QTest::newRow("1700000000") << qint64(1700000000) << QStringLiteral("MTcxOTgyMDcxMQ==");
    QTest::newRow("epoch") << qint64(0) << QStringLiteral("MTk4MjA3MTE=");
}

void SigningTest::timestamp()
{
    QFETCH(qint64, unixSeconds);
    QFETCH(QString, expected);

    // timestampText depends only on its argument, not on any clock.
    QCOMPARE(Signing::timestampText(unixSeconds), expected);
}

void SigningTest::signedPathText_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");

    QTest::newRow("path and query") << QStringLiteral("http://127.0.0.1/api/v4/lumo/archive/42?type=0")
                                    << QStringLiteral("/api/v4/lumo/archive/42?type=0");
    // With an explicit port the host is dropped but ":8080" is kept in front of the path.
    QTest::newRow("explicit port") << QStringLiteral("http://api.example.com:8080/x")
                                   << QStringLiteral(":8080/x");
    // The fragment stays part of the signed text.
    QTest::newRow("https with fragment")
        << QStringLiteral("https://api.example.com/p?q=1#part") << QStringLiteral("/p?q=1#part");
    // QUrl lowers the scheme and host itself; the path keeps its case.
    QTest::newRow("host and scheme lowered by the URL")
        << QStringLiteral("HTTP://Api.Example.COM/Path") << QStringLiteral("/Path");
    // A URL with no path gives an empty string, not "/".
    QTest::newRow("host only") << QStringLiteral("http://api.example.com") << QString();
    // The URL's default text decodes escapes of spaces, unreserved and non-ASCII characters but
    // keeps those of delimiters; the service has to read the target the same way.
    QTest::newRow("escaped space decoded") << QStringLiteral("http://h/a%20b") << QStringLiteral("/a b");
    QTest::newRow("escaped delimiters kept")
        << QStringLiteral("http://h/a%2Fb?x=%3D&y=%25") << QStringLiteral("/a%2Fb?x=%3D&y=%25");
    QTest::newRow("escaped non-ASCII decoded")
        << QStringLiteral("http://h/%C3%A9?q=%E4%B8%AD") << QStringLiteral("/é?q=中");
    // For a file URL the signed text is its path plus query.
    QTest::newRow("local file") << QStringLiteral("file:///srv/static/index.html?lang=es")
                                << QStringLiteral("/srv/static/index.html?lang=es");
}

void SigningTest::signedPathText()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);

    QCOMPARE(Signing::signedPathText(QUrl(url)), expected);
}

void SigningTest::authorizationJsonKeepsOrderAndValues()
{
    // Fields come out in the fixed order t, token, urlsign, userid, with each value copied as
    // given, including the quote and the non-ASCII text.
    Signing::AuthorizationFields fields{QStringLiteral("T"), QStringLiteral("tok\"en"),
                                        QStringLiteral("S/+="), QStringLiteral("用户")};
    QCOMPARE(Signing::authorizationJson(fields),
             QStringLiteral("{\"t\":\"T\",\"token\":\"tok\"en\",\"urlsign\":\"S/+=\",\"userid\":\"用户\"}"));
    // Default fields still give all four keys, each with an empty value.
    QCOMPARE(Signing::authorizationJson({}),
             QStringLiteral("{\"t\":\"\",\"token\":\"\",\"urlsign\":\"\",\"userid\":\"\"}"));
}

void SigningTest::authorizationHeaderIsSchemeWordAndBase64()
{
    const Signing::AuthorizationFields fields{QStringLiteral("MTcxOTgyMDcxMQ=="), QStringLiteral("abc"),
                                              QStringLiteral("bmarP/+8Qjaobj8btGcfLOkqTX8="),
                                              QStringLiteral("42")};
    const QByteArray header = Signing::authorizationHeader(fields);
    // The header is the four bytes "QYN " followed by the base64 of the JSON's UTF-8, hence
    // mid(4).
    QVERIFY(header.startsWith("QYN "));
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(header.mid(4))), Signing::authorizationJson(fields));
    // Encoded with the base64 command.
    QCOMPARE(header,
             QByteArray("QYN eyJ0IjoiTVRjeE9UZ3lNRGN4TVE9PSIsInRva2VuIjoiYWJjIiwidXJsc2lnbiI6ImJtYXJQLys4"
                        "UWphb2JqOGJ0R2NmTE9rcVRYOD0iLCJ1c2VyaWQiOiI0MiJ9"));
}

void SigningTest::cookieValueTakesFirstExactName()
{
    // Lookup is case-sensitive and takes the first exact match; the value is read back as UTF-8.
    const QList<QNetworkCookie> cookies = {
        QNetworkCookie("Token", "wrong case"), QNetworkCookie("token", "first"),
        QNetworkCookie("userid", QStringLiteral("用户").toUtf8()), QNetworkCookie("token", "second")};
    QCOMPARE(Signing::cookieValue(cookies, "token"), QStringLiteral("first"));
    QCOMPARE(Signing::cookieValue(cookies, "userid"), QStringLiteral("用户"));
    QCOMPARE(Signing::cookieValue(cookies, "missing"), QString());
    QCOMPARE(Signing::cookieValue({}, "token"), QString());
}

void SigningTest::agentText_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("ipv4") << QStringLiteral("192.168.1.20")
                          << QByteArray("/kelmar_lumo_es_desktop/3.5.0/192.168.1.20/");
    // Colons are removed and the result cut to 12 characters: "fe805efec0a8114" becomes
    // "fe805efec0a8".
    QTest::newRow("ipv6 cut to 12") << QStringLiteral("fe80::5efe:c0a8:114")
                                    << QByteArray("/kelmar_lumo_es_desktop/3.5.0/fe805efec0a8/");
    // "::1" loses its colons and leaves "1".
    QTest::newRow("ipv6 loopback") << QStringLiteral("::1") << QByteArray("/kelmar_lumo_es_desktop/3.5.0/1/");
    // No address leaves an empty segment, hence the double slash.
    QTest::newRow("no address") << QString() << QByteArray("/kelmar_lumo_es_desktop/3.5.0//");
}

void SigningTest::agentText()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, expected);

    QCOMPARE(Signing::agentText(address), expected);
}

void SigningTest::userAgentStringUsesFirstHostAddress()
{
    // Mirrors userAgentString's choice of the first address on this machine, or an empty one when
    // there is none.
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    const QString first = addresses.isEmpty() ? QString() : addresses.first().toString();
    QCOMPARE(userAgentString(), Signing::agentText(first));
}

void SigningTest::tokenJsonHeadUsesClock()
{
    ManualClock clock(1700000000);
    // Only t and an empty token are written, and the JSON is left open after a trailing comma.
    QCOMPARE(tokenJsonHead(), QStringLiteral("{\"t\":\"MTcxOTgyMDcxMQ==\",\"token\":\"\","));
    clock.set(0);
    // Changing the clock changes the next result, so the timestamp is read on each call.
    QCOMPARE(tokenJsonHead(), QStringLiteral("{\"t\":\"MTk4MjA3MTE=\",\"token\":\"\","));
}

void SigningTest::signRequestSetsHeadersInOrder()
{
    QNetworkRequest request(QUrl(QStringLiteral("http://api.example.com/api/v4/lumo/archive/42?type=0")));
    request.setRawHeader("Accept", "*/*");
    const QList<QNetworkCookie> cookies = {QNetworkCookie("userid", "42"), QNetworkCookie("token", "abc")};

    Signing::signRequest(request, cookies, 1700000000);

    // The existing Accept header stays first; signRequest appends Authorization and then the two
    // agent headers in this order.
    QCOMPARE(request.rawHeaderList(),
             (QList<QByteArray>{"Accept", "Authorization", "User-Agent", "DravoUserAgent"}));
    // t is timestampText(1700000000), token and userid come from the cookies, and urlsign is the
    // salt signature of "/api/v4/lumo/archive/42?type=0", the same as the known-answer row.
    const QByteArray expectedJson = "{\"t\":\"MTcxOTgyMDcxMQ==\",\"token\":\"abc\","
                                    "\"urlsign\":\"bmarP/+8Qjaobj8btGcfLOkqTX8=\",\"userid\":\"42\"}";
    QCOMPARE(request.rawHeader("Authorization"), "QYN " + expectedJson.toBase64());
    QCOMPARE(request.rawHeader("User-Agent"), userAgentString());
    // Both agent headers carry the same string.
    QCOMPARE(request.rawHeader("DravoUserAgent"), userAgentString());
}

void SigningTest::serviceScope_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("apiHost");
    QTest::addColumn<bool>("expectSigned");

    const QString withPort = QStringLiteral("127.0.0.1:8642");
    const QString named = QStringLiteral("api.example.com");
    // When the configured host has a port, http and https both match it, but only on that exact
    // port.
    QTest::newRow("http, same host and port")
        << QStringLiteral("http://127.0.0.1:8642/x") << withPort << true;
    QTest::newRow("https, same host and port")
        << QStringLiteral("https://127.0.0.1:8642/x") << withPort << true;
    QTest::newRow("other port") << QStringLiteral("http://127.0.0.1:8643/x") << withPort << false;
    // A URL with no port uses 80, which differs from the configured 8642.
    QTest::newRow("default port") << QStringLiteral("http://127.0.0.1/x") << withPort << false;
    // A configured host without a port matches any port.
    QTest::newRow("host without port, any port")
        << QStringLiteral("https://api.example.com:9999/x") << named << true;
    QTest::newRow("host compared without case")
        << QStringLiteral("http://API.Example.com/x") << named << true;
    // A configured 443 matches https's default port but not http's default 80.
    QTest::newRow("configured default port")
        << QStringLiteral("https://api.example.com/x") << QStringLiteral("api.example.com:443") << true;
    QTest::newRow("configured default port, other scheme")
        << QStringLiteral("http://api.example.com/x") << QStringLiteral("api.example.com:443") << false;
    // The host must match exactly: a longer host name, the name in the path or in the user part,
    // or another subdomain do not count.
    QTest::newRow("suffix host") << QStringLiteral("http://api.example.com.evil.org/x") << named << false;
    QTest::newRow("host in the path")
        << QStringLiteral("http://evil.org/api.example.com/x") << named << false;
    QTest::newRow("host as user name")
        << QStringLiteral("http://api.example.com@evil.org/x") << named << false;
    QTest::newRow("other host") << QStringLiteral("https://cdn.example.com/x") << named << false;
    // Only http and https count, even when the host matches.
    QTest::newRow("local file") << QStringLiteral("file:///api.example.com/x") << named << false;
    QTest::newRow("file with host") << QStringLiteral("file://api.example.com/x") << named << false;
    QTest::newRow("ftp") << QStringLiteral("ftp://api.example.com/x") << named << false;
    QTest::newRow("data") << QStringLiteral("data:text/plain,api.example.com") << named << false;
    // IPv6 hosts are configured in brackets with a port.
    QTest::newRow("ipv6") << QStringLiteral("http://[::1]:8642/x") << QStringLiteral("[::1]:8642") << true;
    // An empty configuration matches no URL.
    QTest::newRow("empty configuration") << QStringLiteral("http://api.example.com/x") << QString() << false;
}

void SigningTest::serviceScope()
{
    QFETCH(QString, url);
    QFETCH(QString, apiHost);
    QFETCH(bool, expectSigned);

    QCOMPARE(ServiceHost::isServiceUrl(QUrl(url), apiHost), expectSigned);
}

void SigningTest::apiUrlUsesConfiguredHost()
{
    qputenv("MIRAVELA_API_HOST", "service.test:4443");
    // apiUrl builds an https URL on the configured host and port.
    QCOMPARE(ServiceHost::apiUrl(QStringLiteral("/api/v2/appsupport/CheckVersion")),
             QUrl(QStringLiteral("https://service.test:4443/api/v2/appsupport/CheckVersion")));
    // The one-argument isServiceUrl reads the same configured host.
    QVERIFY(ServiceHost::isServiceUrl(QUrl(QStringLiteral("http://service.test:4443/a"))));
    QVERIFY(!ServiceHost::isServiceUrl(QUrl(QStringLiteral("http://service.test:4444/a"))));
    // Removed so later slots do not see this host.
    qunsetenv("MIRAVELA_API_HOST");
}

void SigningTest::installerPathInDataDirectory()
{
    const QString path = Installer::path();
    // The path uses forward slashes on every platform.
    QVERIFY(!path.contains(QLatin1Char('\\')));
#ifdef Q_OS_WIN
    // The installer's file name ends in .exe on Windows and .deb elsewhere.
    QVERIFY(path.endsWith(QStringLiteral("/Torvanelle/lumo_es/lumo_update.exe")));
#else
    QVERIFY(path.endsWith(QStringLiteral("/Torvanelle/lumo_es/lumo_update.deb")));
#endif
}

QTEST_GUILESS_MAIN(SigningTest)
#include "SigningTest.moc"
