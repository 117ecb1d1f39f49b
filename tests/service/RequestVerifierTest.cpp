/*
 * Tests the service's request checks through table-driven cases. Each _data slot builds rows of
 * targets, authorization text and the expected VerifyStatus, and the matching slot runs
 * RequestVerifier on them at the fixed time now. authorization() wraps the offset timestamp, a
 * token, the HMAC signature and a user id in a base64 JSON object after the scheme word.
 * initTestCase issues one guest token from m_tokens, so rows can present a token and user that the
 * store knows. The last slots cover URL decoding and the token file surviving a reopen.
 */
#include "RequestVerifier.h"
#include "TokenStore.h"
#include "UrlText.h"

#include <QMessageAuthenticationCode>
#include <QtTest>

// The service's check of request signatures, against signatures made here with Qt's own HMAC,
// independently of the OpenSSL code under test.
class RequestVerifierTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void timeStampMatchesTheKnownExample();
    void headerSignature_data();
    void headerSignature();
    void mediaUrlSignature_data();
    void mediaUrlSignature();
    void signedTextsCoverTheClientsForms_data();
    void signedTextsCoverTheClientsForms();
    void prettyDecode_data();
    void prettyDecode();
    void brokenEscapesAreKept();
    void tokensSurviveARestart();

private:
    // A fixed clock for every check, so the age boundaries in the rows are exact.
    static constexpr qint64 now = 1700000000;
    static QByteArray signature(const QByteArray& text);
    static QByteArray authorization(const QByteArray& t, const QByteArray& token, const QByteArray& urlsign,
                                    const QByteArray& userid);
    static QByteArray stamp(qint64 unixTime);

    TokenStore m_tokens;
    GuestIdentity m_guest;
};

QByteArray RequestVerifierTest::signature(const QByteArray& text)
{
    // Base64 of HMAC-SHA1 over the text under a fixed key; the rows marked accepted pass only if
    // the verifier uses the same key.
    return QMessageAuthenticationCode::hash(text, QByteArrayLiteral("%8Rkotv5Mbq41x"),
                                            QCryptographicHash::Sha1)
        .toBase64();
}

QByteArray RequestVerifierTest::stamp(qint64 unixTime)
{
    // Adds a fixed offset before encoding the decimal text: stamp(now) encodes "1719820711".
    return QByteArray::number(unixTime + 19820711).toBase64();
}

QByteArray RequestVerifierTest::authorization(const QByteArray& t, const QByteArray& token,
                                              const QByteArray& urlsign, const QByteArray& userid)
{
    // The JSON is joined in the key order t, token, urlsign, userid without any escaping, and its
    // base64 follows the scheme word and a blank.
    const QByteArray json = "{\"t\":\"" + t + "\",\"token\":\"" + token + "\",\"urlsign\":\"" + urlsign +
                            "\",\"userid\":\"" + userid + "\"}";
    return "QYN " + json.toBase64();
}

void RequestVerifierTest::initTestCase()
{
    const auto issued = m_tokens.issue();
    QVERIFY(issued);
    m_guest = *issued;
}

void RequestVerifierTest::timeStampMatchesTheKnownExample()
{
    // The expected text is a constant, so timeStamp is checked independently of this test's own
    // stamp helper.
    QCOMPARE(QByteArray::fromStdString(RequestVerifier::timeStamp(1700000000)),
             QByteArrayLiteral("MTcxOTgyMDcxMQ=="));
}

void RequestVerifierTest::headerSignature_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QByteArray>("expectedUser");

    const QByteArray target = "/api/v4/lumo/archive/42?type=0";
    const QByteArray token = QByteArray::fromStdString(m_guest.token);
    const QByteArray user = QByteArray::fromStdString(m_guest.userid);
    const auto row = [](const char* name) -> QTestData& {
        return QTest::newRow(name);
    };
    const int accepted = int(VerifyStatus::Accepted);

    row("valid, path and query") << target << authorization(stamp(now), "", signature(target), "") << accepted
                                 << QByteArray();
    // signedTexts also offers the target with the port prefixed, so a signature over ":8642" plus
    // the target is accepted.
    row("valid, port kept in the signed text")
        << target << authorization(stamp(now), "", signature(":8642" + target), "") << accepted
        << QByteArray();
    row("valid with an issued token")
        << target << authorization(stamp(now), token, signature(target), user) << accepted << user;
    // Ages up to 300 s pass; 301 s in either direction gives Expired.
    row("t 300 s old is still accepted")
        << target << authorization(stamp(now - 300), "", signature(target), "") << accepted << QByteArray();
    row("t too old") << target << authorization(stamp(now - 301), "", signature(target), "")
                     << int(VerifyStatus::Expired) << QByteArray();
    row("t too far ahead") << target << authorization(stamp(now + 301), "", signature(target), "")
                           << int(VerifyStatus::Expired) << QByteArray();
    row("wrong urlsign") << target
                         << authorization(stamp(now), "", signature("/api/v4/lumo/archive/43?type=0"), "")
                         << int(VerifyStatus::SignatureMismatch) << QByteArray();
    // The whole target, query included, is the signed text, so a signature over the path alone
    // does not match.
    row("path signed, path and query sent")
        << target << authorization(stamp(now), "", signature("/api/v4/lumo/archive/42"), "")
        << int(VerifyStatus::SignatureMismatch) << QByteArray();
    row("signed under another key")
        << target
        << authorization(
               stamp(now), "",
               QMessageAuthenticationCode::hash(target, "other", QCryptographicHash::Sha1).toBase64(), "")
        << int(VerifyStatus::SignatureMismatch) << QByteArray();
    // A token the store never issued, or a known token paired with another user id, gives
    // UnknownToken and returns no user.
    row("unknown token") << target << authorization(stamp(now), "0123456789abcdef", signature(target), user)
                         << int(VerifyStatus::UnknownToken) << QByteArray();
    row("token of another user") << target << authorization(stamp(now), token, signature(target), "999")
                                 << int(VerifyStatus::UnknownToken) << QByteArray();
    row("missing header") << target << QByteArray() << int(VerifyStatus::MissingAuthorization)
                          << QByteArray();
    row("other scheme word") << target << QByteArray("Bearer abc")
                             << int(VerifyStatus::MalformedAuthorization) << QByteArray();
    row("not base64") << target << QByteArray("QYN {\"t\":1}") << int(VerifyStatus::MalformedAuthorization)
                      << QByteArray();
    row("not a JSON object") << target << QByteArray("QYN " + QByteArray("[1,2]").toBase64())
                             << int(VerifyStatus::MalformedAuthorization) << QByteArray();
    // A t that decodes to non-digits is malformed, and so is the unencoded decimal that stamp(now)
    // would have encoded; neither counts as merely expired.
    row("t not a number") << target << authorization(QByteArray("soon").toBase64(), "", signature(target), "")
                          << int(VerifyStatus::MalformedAuthorization) << QByteArray();
    row("t not base64") << target << authorization("1719820711", "", signature(target), "")
                        << int(VerifyStatus::MalformedAuthorization) << QByteArray();
    // The signature covers the decoded form, so a %20 in the sent target matches a signature over
    // a plain blank.
    row("escaped blank signed in its decoded form")
        << QByteArray("/api/v4/lumo/channels?q=a%20b")
        << authorization(stamp(now), "", signature("/api/v4/lumo/channels?q=a b"), "") << accepted
        << QByteArray();
}

void RequestVerifierTest::headerSignature()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, header);
    QFETCH(int, expected);
    QFETCH(QByteArray, expectedUser);

    const RequestVerifier verifier(m_tokens);
    const Verification result = verifier.verifyHeader(
        header.toStdString(), RequestVerifier::signedTexts(target.toStdString(), "127.0.0.1:8642", 8642),
        now);
    QCOMPARE(int(result.status), expected);
    QCOMPARE(QByteArray::fromStdString(result.userid), expectedUser);
}

void RequestVerifierTest::mediaUrlSignature_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("expected");

    const QByteArray signedPart = "/api/v3/media/mp3/7?agent=/kelmar_lumo_es_desktop/3.5.0/192.168.1.20/";
    // Media URLs carry the token as a query member made of the scheme word, a blank and the base64
    // JSON; the signature covers the target up to that member.
    const auto token = [&](qint64 time, const QByteArray& text) {
        // The media URL's json: empty token, a user id of one blank.
        const QByteArray json = "{\"t\":\"" + stamp(time) + "\",\"token\":\"\",\"urlsign\":\"" +
                                signature(text) + "\",\"userid\":\" \"}";
        return json.toBase64();
    };
    // The blank may arrive as %20 or as a plus sign, and both are accepted.
    QTest::newRow("blank sent escaped")
        << signedPart + "&token=QYN%20" + token(now, signedPart) << int(VerifyStatus::Accepted);
    QTest::newRow("blank turned into plus")
        << signedPart + "&token=QYN+" + token(now, signedPart) << int(VerifyStatus::Accepted);
    QTest::newRow("other article")
        << QByteArray("/api/v3/media/mp3/8?agent=/kelmar_lumo_es_desktop/3.5.0/192.168.1.20/") +
               "&token=QYN%20" + token(now, signedPart)
        << int(VerifyStatus::SignatureMismatch);
    // An hour old is far outside the 300 s window.
    QTest::newRow("expired") << signedPart + "&token=QYN%20" + token(now - 3600, signedPart)
                             << int(VerifyStatus::Expired);
    QTest::newRow("no token member") << signedPart << int(VerifyStatus::MissingAuthorization);
    // What follows the blank cannot be base64, which gives Malformed rather than a mismatch.
    QTest::newRow("token not base64")
        << signedPart + "&token=QYN%20%%%" << int(VerifyStatus::MalformedAuthorization);
}

void RequestVerifierTest::mediaUrlSignature()
{
    QFETCH(QByteArray, target);
    QFETCH(int, expected);
    const RequestVerifier verifier(m_tokens);
    QCOMPARE(int(verifier.verifyMediaTarget(target.toStdString(), now).status), expected);
}

void RequestVerifierTest::signedTextsCoverTheClientsForms_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("signedText");

    // Each row names one text that must appear among the candidates. The port comes from Host when
    // it has one, otherwise from the socket port 8642, and a bracketed IPv6 host contributes only
    // its port.
    QTest::newRow("plain path") << QByteArray("/x") << QByteArray("127.0.0.1:8642") << QByteArray("/x");
    QTest::newRow("port from Host") << QByteArray("/x") << QByteArray("127.0.0.1:8080")
                                    << QByteArray(":8080/x");
    QTest::newRow("port of the socket when Host has none")
        << QByteArray("/x") << QByteArray("localhost") << QByteArray(":8642/x");
    QTest::newRow("IPv6 host") << QByteArray("/x") << QByteArray("[::1]:9000") << QByteArray(":9000/x");
    QTest::newRow("non-ASCII decoded")
        << QByteArray("/s?q=%C3%B1") << QByteArray("h") << QByteArray("/s?q=ñ");
}

void RequestVerifierTest::signedTextsCoverTheClientsForms()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, signedText);
    const std::vector<std::string> texts =
        RequestVerifier::signedTexts(target.toStdString(), host.toStdString(), 8642);
    QVERIFY2(std::find(texts.begin(), texts.end(), signedText.toStdString()) != texts.end(),
             signedText.constData());
}

void RequestVerifierTest::prettyDecode_data()
{
    // What QUrl::toString() shows for these request targets.
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("pretty");
    QTest::newRow("blank") << QByteArray("/a?q=a%20b") << QByteArray("/a?q=a b");
    QTest::newRow("UTF-8") << QByteArray("/a?q=%C3%B1") << QByteArray("/a?q=ñ");
    QTest::newRow("unreserved") << QByteArray("/%7Euser/%41") << QByteArray("/~user/A");
    // Reserved delimiters and unsafe characters keep their escapes, while unreserved characters
    // and UTF-8 sequences are decoded.
    QTest::newRow("delimiters stay") << QByteArray("/a?t=%2F%3D%26%25") << QByteArray("/a?t=%2F%3D%26%25");
    QTest::newRow("unsafe stay") << QByteArray("/a?x=%22%3C%3E%5C%5E%60%7B%7C%7D")
                                 << QByteArray("/a?x=%22%3C%3E%5C%5E%60%7B%7C%7D");
    QTest::newRow("lower-case hex normalised") << QByteArray("/a?t=%2f") << QByteArray("/a?t=%2F");
    QTest::newRow("plus untouched") << QByteArray("/a?s=a+b") << QByteArray("/a?s=a+b");
}

void RequestVerifierTest::prettyDecode()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, pretty);
    QCOMPARE(QByteArray::fromStdString(UrlText::prettyDecode(encoded.toStdString())), pretty);
    // The same as Qt's own printing of the URL, which is what the client signs.
    const QUrl url(QStringLiteral("http://h") + QString::fromLatin1(encoded));
    QCOMPARE(url.toString().mid(8).toUtf8(), pretty);
}

void RequestVerifierTest::brokenEscapesAreKept()
{
    // Qt never sends these (it escapes the '%'), but they must not confuse the decoder.
    QCOMPARE(UrlText::prettyDecode("/a?s=%G1%2"), std::string("/a?s=%G1%2"));
    // A truncated escape stays as written; percentDecode turns %20 into a blank but leaves the
    // plus sign alone.
    QCOMPARE(UrlText::percentDecode("%4"), std::string("%4"));
    QCOMPARE(UrlText::percentDecode("a%20b+c"), std::string("a b+c"));
}

void RequestVerifierTest::tokensSurviveARestart()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string file = folder.filePath(QStringLiteral("tokens.txt")).toStdString();
    std::string error;
    GuestIdentity first;
    {
        // This store is destroyed at the end of the block, before the same file is opened again.
        TokenStore store(file);
        QVERIFY(store.load(&error));
        // Two tokens are issued here, so the reopened store has to hold exactly two.
        first = *store.issue();
        QVERIFY(store.issue());
    }
    TokenStore reopened(file);
    QVERIFY2(reopened.load(&error), error.c_str());
    QCOMPARE(reopened.size(), std::size_t(2));
    QCOMPARE(reopened.userFor(first.token).value_or(""), first.userid);
    const auto next = reopened.issue();
    QVERIFY(next);
    // The new user id must exceed first + 1, so numbering continues past both issued ids instead
    // of starting over.
    QVERIFY(std::stoull(next->userid) > std::stoull(first.userid) + 1); // numbering goes on
    QVERIFY(!reopened.userFor("not-issued"));
}

QTEST_GUILESS_MAIN(RequestVerifierTest)
#include "RequestVerifierTest.moc"
