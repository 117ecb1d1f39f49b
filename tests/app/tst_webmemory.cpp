// What the web engine keeps of pictures no page shows any more: once a new article has opened
// (releaseUnusedMemory) a picture of an earlier page is fetched again, not served from memory.
#include "app/WebStorage.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTest>
#include <QWebFrame>
#include <QWebPage>

namespace {
// Counts the page's requests for one file.
class CountingAccess : public QNetworkAccessManager
{
public:
    QString counted;
    int requests = 0;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* body) override
    {
        if (request.url().fileName() == counted)
            ++requests;
        return QNetworkAccessManager::createRequest(operation, request, body);
    }
};

void loadAndWait(QWebPage& page, const QString& html, const QUrl& base)
{
    bool finished = false;
    const auto connection = QObject::connect(&page, &QWebPage::loadFinished, [&] { finished = true; });
    page.mainFrame()->setHtml(html, base);
    QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
    QObject::disconnect(connection);
}
} // namespace

class WebMemoryTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { boundWebMemory(); }

    void pictureNoPageShowsIsFetchedAgain_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("newArticleOpens");
        QTest::addColumn<int>("expectedRequests");
        // Small enough to be kept: the second page is served from memory (how the cache is
        // seen to work at all), unless a new article released it.
        QTest::newRow("small picture kept") << 16 << false << 1;
        QTest::newRow("small picture, new article") << 16 << true << 2;
        QTest::newRow("large picture, new article") << 600 << true << 2;
    }

    void pictureNoPageShowsIsFetchedAgain()
    {
        QFETCH(int, side);
        QFETCH(bool, newArticleOpens);
        QFETCH(int, expectedRequests);
        QWebSettings::clearMemoryCaches();
        QTemporaryDir folder;
        const QString name = QStringLiteral("picture-%1.png").arg(side);
        QImage picture(side, side, QImage::Format_RGB32);
        // Noise, so that the file itself is as large as the picture.
        quint32 noise = 2463534242u;
        for (int y = 0; y < side; ++y) {
            auto line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < side; ++x) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                line[x] = noise | 0xff000000u;
            }
        }
        QVERIFY(picture.save(folder.filePath(name)));

        QWebPage page;
        CountingAccess access;
        access.counted = name;
        page.setNetworkAccessManager(&access);
        page.setViewportSize(QSize(1600, 1600));
        const QUrl base = QUrl::fromLocalFile(folder.filePath(QStringLiteral("page.html")));
        const QString withPicture = QStringLiteral("<img id='p' src='%1'>").arg(name);
        loadAndWait(page, withPicture, base);
        QCOMPARE(page.mainFrame()
                     ->evaluateJavaScript(QStringLiteral("document.getElementById('p').naturalWidth"))
                     .toInt(),
                 side);
        loadAndWait(page, QStringLiteral("<p>next</p>"), base);
        // The engine trims its cache once the old document is gone, in a later turn of the loop.
        QTest::qWait(300);
        if (newArticleOpens)
            releaseUnusedMemory();
        loadAndWait(page, withPicture, base);
        QCOMPARE(page.mainFrame()
                     ->evaluateJavaScript(QStringLiteral("document.getElementById('p').naturalWidth"))
                     .toInt(),
                 side);
        QCOMPARE(access.requests, expectedRequests);
    }
};

QTEST_MAIN(WebMemoryTest)
#include "tst_webmemory.moc"
