/*
 * Tests the library through real QWebView pages: a data page and a main page from the test data,
 * each with its own WebApi bridge, and a loopback HTTP server that serves article files, whose
 * host is passed through an environment variable. init loads both pages, then wraps the frames
 * PageFrames holds in TeeFrame objects that forward each snippet and add it to m_log with a "main"
 * or "data" prefix, so tests can check the order of calls across pages. The pages note what they
 * receive in a JavaScript calls array that pageCalls reads back. cleanup detaches the frames
 * before it destroys widgets, tees and server.
 */
#include "ArticleFixture.h"
#include "LoopbackHttpServer.h"

#include "app/DataDialog.h"
#include "app/Directories.h"
#include "app/MainWindow.h"
#include "app/WebView.h"
#include "bridge/PageFrames.h"
#include "bridge/Paragraph.h"
#include "bridge/Snippet.h"
#include "bridge/WebApi.h"
#include "dialogs/SetDialog.h"
#include "library/DeletedArticleList.h"
#include "library/LibraryOperations.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

namespace {
constexpr int Timeout = 15000;

// Passes snippets on to a page and notes them in a log shared across pages.
class TeeFrame : public PageFrame
{
public:
    // The log is held by reference, so it must outlive the tee; both tees are reset in cleanup
    // while the test object lives on.
    TeeFrame(PageFrame* inner, const QString& name, QStringList& log)
        : m_inner(inner), m_name(name), m_log(log)
    {}
    QVariant evaluate(const QString& snippet) override
    {
        m_log.append(m_name + QLatin1Char(' ') + snippet);
        // The snippet is logged before the inner frame runs it, so the log order is the order of
        // the calls.
        return m_inner->evaluate(snippet);
    }

private:
    PageFrame* m_inner;
    QString m_name;
    QStringList& m_log;
};

QWebFrame* frameOf(QWebView* view)
{
    return view->page()->mainFrame();
}

// The calls a test page has noted.
QStringList pageCalls(QWebView* view)
{
    // Empty entries are dropped, so a page with no calls gives an empty list.
    return frameOf(view)
        ->evaluateJavaScript(QStringLiteral("calls.join('\\n')"))
        .toString()
        .split('\n', Qt::SkipEmptyParts);
}

// Encoding a one-element JSON array and cutting off its brackets yields a quoted, escaped
// JavaScript string literal: text a"b becomes "a\"b", quotes included.
QString scriptString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}
} // namespace

class TestLibraryPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void downloadReadBackDelete();
    void recordsAndRows();
    void batchCrossesWhole();
    void pageImagesStayWithThePage();
    void mainWindowSwitchesPages();

private:
    QWebView* makeView(std::unique_ptr<QWidget>& host, const QString& role, const QString& page);

    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<QWidget> m_mainHost;
    std::unique_ptr<QWidget> m_dataHost;
    QWebView* m_mainView = nullptr;
    QWebView* m_dataView = nullptr;
    WebApi* m_mainApi = nullptr;
    std::unique_ptr<TeeFrame> m_mainTee;
    std::unique_ptr<TeeFrame> m_dataTee;
    QStringList m_log;
};

void TestLibraryPages::initTestCase()
{
    // Lets QSignalSpy record QNetworkAccessManager::finished, whose argument is a QNetworkReply*.
    qRegisterMetaType<QNetworkReply*>();
}

QWebView* TestLibraryPages::makeView(std::unique_ptr<QWidget>& host, const QString& role, const QString& page)
{
    // The view and its bridge are children of the host, so resetting the host frees both.
    host = std::make_unique<QWidget>();
    host->setObjectName(role);
    auto view = new QWebView(host.get());
    auto bridge = new WebApi(view);
    bridge->bindView(view);
    QSignalSpy loaded(view, &QWebView::loadFinished);
    view->load(QUrl::fromLocalFile(TestEnvironment::dataPath(page)));
    // Waits up to Timeout; a failed or slow load only warns, leaving the later checks to fail.
    if (!loaded.wait(Timeout) || !loaded.first().first().toBool())
        qWarning("%s did not load", qUtf8Printable(page));
    return view;
}

void TestLibraryPages::init()
{
    TestEnvironment::clearDataDirectory();
    DeletedArticleList::shared().clear();
    m_server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_server->listen());
    // Set before the pages load, so the bridges' requests go to the loopback server.
    qputenv("MIRAVELA_API_HOST", m_server->host().toUtf8());

    m_dataView = makeView(m_dataHost, QStringLiteral("dataDialog"), QStringLiteral("library/data-page.html"));
    m_mainView = makeView(m_mainHost, QStringLiteral("MainWindow"), QStringLiteral("library/main-page.html"));
    m_mainApi = m_mainView->findChild<WebApi*>();
    QVERIFY(m_mainApi);
    QVERIFY(pageCalls(m_mainView).isEmpty());
    QVERIFY(pageCalls(m_dataView).isEmpty());

    // Both pages are loaded and the bridge is published; from here on the log sees the order.
    m_log.clear();
    m_mainTee = std::make_unique<TeeFrame>(PageFrames::mainFrame(), QStringLiteral("main"), m_log);
    m_dataTee = std::make_unique<TeeFrame>(PageFrames::dataFrame(), QStringLiteral("data"), m_log);
    PageFrames::setMainFrame(m_mainTee.get());
    PageFrames::setDataFrame(m_dataTee.get());
    // Set as a loaded library would, since the page switches and relays tested below depend on it.
    PageFrames::setLibraryReady(true);
}

void TestLibraryPages::cleanup()
{
    // The frames are detached first, so no snippet reaches a tee or page that is being destroyed.
    PageFrames::setMainFrame(nullptr);
    PageFrames::setDataFrame(nullptr);
    PageFrames::setLibraryReady(false);
    m_mainHost.reset();
    m_dataHost.reset();
    m_mainTee.reset();
    m_dataTee.reset();
    m_server.reset();
}

void TestLibraryPages::downloadReadBackDelete()
{
    const ArticleFixture article = ArticleFixture::make(QStringLiteral("42"));
    article.serve(*m_server);
    const QString data = article.articleData(*m_server);
    QSignalSpy finished(PageFrames::dataNetworkManager(), &QNetworkAccessManager::finished);

    // The main page asks for the download through its bridge object.
    frameOf(m_mainView)
        ->evaluateJavaScript(QStringLiteral("WebApi.downloadArticle(%1);").arg(scriptString(data)));
    // Waits for the single completion notice, then for all six replies of the data network
    // manager.
    QTRY_VERIFY_WITH_TIMEOUT(pageCalls(m_mainView).contains("finished|42"), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 6, Timeout);

    const QStringList mainCalls = pageCalls(m_mainView);
    QCOMPARE(mainCalls.count("finished|42"), 1);
    const QString mediaSize = QString::number(article.media.size());
    const QString sentenceSize = QString::number(article.sentences.size());
    // Each progress call reports received and total bytes, equal at the end, then the type and the
    // id.
    QVERIFY(mainCalls.contains("progress|" + mediaSize + "|" + mediaSize + "|mp3|42"));
    QVERIFY(mainCalls.contains("progress|" + sentenceSize + "|" + sentenceSize + "|lrc|42"));

    const QStringList dataCalls = pageCalls(m_dataView);
    QCOMPARE(dataCalls.value(0), "insertArticle|" + data);
    QCOMPARE(dataCalls.count("state|42"), 1);
    // The completion notice to the main page is followed immediately by the data page's
    // download-state update.
    const int completion =
        m_log.indexOf("main if(window.downloadData){downloadData.downloadFinished('42');}");
    QVERIFY(completion >= 0);
    QCOMPARE(m_log.value(completion + 1), QStringLiteral("data ListenDb.setDownloadState('42');"));

    // The local page reads the article back through the bridge.
    const QVariant page =
        frameOf(m_mainView)->evaluateJavaScript(QStringLiteral("WebApi.getFileContent('42', 'article')"));
    QCOMPARE(page.toString(), QString::fromUtf8(article.page));
    const QVariant sentences =
        frameOf(m_mainView)->evaluateJavaScript(QStringLiteral("WebApi.getFileContent('42', 'lrc')"));
    QCOMPARE(sentences.toString(), QString::fromUtf8(article.sentences));

    // And deletes it.
    m_mainApi->setDeleteArticleId(QStringLiteral("42"));
    m_mainApi->deleteArticleData(QStringLiteral("42"), QStringLiteral("c1"));
    m_mainApi->historyLoaded();
    QVERIFY(pageCalls(m_dataView).contains("delete|42|c1"));
    QVERIFY(pageCalls(m_mainView).contains("deleted|42"));
    for (const QString suffix : {".zip", ".rar", ".bin"})
        QVERIFY(!QFileInfo::exists(dataDirectory() + "42" + suffix));
    QCOMPARE(frameOf(m_mainView)
                 ->evaluateJavaScript(QStringLiteral("WebApi.getFileContent('42', 'lrc')"))
                 .toString(),
             QStringLiteral("error"));
}

void TestLibraryPages::recordsAndRows()
{
    const QString channel = QStringLiteral("{\"uuid\":\"c1\",\"name\":\"Canal 'uno' \\\"dos\\\" ‘tres’\"}");
    // The channel name holds straight and curly quotes of several kinds, and every record must
    // reach the data page unchanged.
    m_mainApi->downloadChannel(channel);
    m_mainApi->updateArticleData(QStringLiteral("42"), QStringLiteral("{\"title\":\"¿Sí?\"}"));
    m_mainApi->deleteChannelData(QStringLiteral("c1"));
    m_mainApi->saveData(QStringLiteral("volume"), QStringLiteral("80"));
    QCOMPARE(pageCalls(m_dataView), QStringList({"insertChannel|" + channel, "update|42|{\"title\":\"¿Sí?\"}",
                                                 "deleteChannel|c1", "setData|volume|80"}));

    // The surrounding double quotes of these values do not appear in what the main page records.
    m_mainApi->setDownloadChannel(QStringLiteral("\"eyJpZCI6MX0=\""));
    m_mainApi->setDownloadArticle(QStringLiteral("\"eyJpZCI6Mn0=\""), QStringLiteral("finished"));
    m_mainApi->getDataFinished(QStringLiteral("download"));
    m_mainApi->getZipDir();
    QCOMPARE(pageCalls(m_mainView),
             QStringList({"append|channelData|eyJpZCI6MX0=|", "append|articleData|eyJpZCI6Mn0=|finished",
                          "getDataFinished|download", "zipDir|" + dataDirectory().chopped(1)}));
}

void TestLibraryPages::batchCrossesWhole()
{
    // The whole list as the data page sends it, with text that would break out of a snippet.
    const QString batch = QStringLiteral("{\"channels\":[],\"articles\":[{\"uuid\":\"a'1\",\"title\":"
                                         "\"');alert(1);//\\\\ \u2028 ¿Qué? 第一篇\"}]}");
    // The snippet is built with Snippet::build, so the batch text cannot end its string literal.
    frameOf(m_dataView)
        ->evaluateJavaScript(Snippet::build(QStringLiteral("ListenApi.setDownloadBatch('%1');"), batch));
    // The main page receives the whole batch, then an "again" call.
    QCOMPARE(pageCalls(m_mainView), QStringList({"batch|" + batch, "again|"}));

    // Held only while the main page is called: nothing is left for a later take.
    QCOMPARE(frameOf(m_mainView)->evaluateJavaScript(QStringLiteral("WebApi.takeDownloadBatch()")).toString(),
             QString());
}

void TestLibraryPages::pageImagesStayWithThePage()
{
    ArticleFixture::make(QStringLiteral("42")).serve(*m_server);
    // The fixture's thumbnail address on the loopback server.
    const QString url = m_server->url(QString::fromUtf8(ArticleFixture::thumbnailTarget()));
    QSignalSpy finished(PageFrames::dataNetworkManager(), &QNetworkAccessManager::finished);
    frameOf(m_dataView)
        ->evaluateJavaScript(
            QStringLiteral("var image = new Image(); image.src = %1; document.body.appendChild(image);")
                .arg(scriptString(url)));
    // The request passes through the data network manager exactly once.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Timeout);
    // The page gets its whole image although the routing looks at it too.
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(m_dataView)
                                  ->evaluateJavaScript(QStringLiteral("image.complete && image.naturalWidth"))
                                  .toInt(),
                              16, Timeout);
}

void TestLibraryPages::mainWindowSwitchesPages()
{
    cleanup(); // the main window brings its own pages
    MainWindow window;
    WebApi* bridge = window.bridge();
    QSignalSpy loaded(window.webView(), &QWebView::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), Timeout);
    // The main window starts in online mode.
    QCOMPARE(bridge->pageMode(), QStringLiteral("online"));

    PageFrames::setLibraryReady(true);
    // Switches the mode to local, clears the flag and loads the local page address for the ids.
    bridge->gotoLocal(QStringLiteral("c1"), QStringLiteral("42"));
    QCOMPARE(bridge->pageMode(), QStringLiteral("local"));
    QVERIFY(!PageFrames::libraryReady());
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 2, Timeout);
    QCOMPARE(window.webView()->url(), QUrl(LibraryOperations::localPageAddress("c1", "42")));

    // Shown so that gotoOnline hiding it can be observed.
    window.paragraphWindow()->show();
    PageFrames::setLibraryReady(true);
    bridge->gotoOnline();
    QCOMPARE(bridge->pageMode(), QStringLiteral("online"));
    QVERIFY(!PageFrames::libraryReady());
    QVERIFY(!window.paragraphWindow()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 3, Timeout);
    QCOMPARE(window.webView()->url(), QUrl(window.pageUrl()));

    // "hasTranslation" switches the translation selector of the preferences dialog.
    auto selector = window.setDialog()->findChild<QComboBox*>(QStringLiteral("translationState"));
    QVERIFY(selector);
    bridge->saveData(QStringLiteral("hasTranslation"), QStringLiteral("false"));
    QVERIFY(!selector->isEnabled());
    bridge->saveData(QStringLiteral("hasTranslation"), QStringLiteral("true"));
    QVERIFY(selector->isEnabled());

    // The data page's bridge has no main window: its switch changes nothing.
    auto dataBridge = window.dataDialog()->view()->findChild<WebApi*>();
    QVERIFY(dataBridge && dataBridge != bridge);
    dataBridge->gotoLocal(QStringLiteral("c1"), QStringLiteral("42"));
    QCOMPARE(dataBridge->pageMode(), QStringLiteral("online"));
    // The main view still shows the online page.
    QCOMPARE(window.webView()->url(), QUrl(window.pageUrl()));
}

QTEST_MAIN(TestLibraryPages)
#include "test_library_pages.moc"
