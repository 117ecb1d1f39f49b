/*
 * Checks the WebApi bridge against three real QtWebKit pages loaded from the test data, each
 * hosted under a parent widget whose object name gives the page its role. initTestCase builds the
 * three pages once, and every slot shares them, reading back what each page recorded by evaluating
 * script in its main frame. A slot can therefore see state left in a page by an earlier slot.
 * cleanupTestCase destroys the pages and expects PageFrames to hold no main frame afterwards.
 */
#include "app/LogHandler.h"
#include "bridge/PageFrames.h"
#include "bridge/WebApi.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

namespace {
// A view whose parent widget carries the role name the bridge binds by.
struct BoundPage
{
    // The role name is set on the host before the view exists, and the bridge is bound before the
    // first load, so the page's scripts can already find the bridge while they parse.
    explicit BoundPage(const QString& role, const QString& page)
    {
        host.setObjectName(role);
        view = new QWebView(&host);
        // The bridge is parented to the view, and the view to host, so destroying a BoundPage
        // deletes both.
        bridge = new WebApi(view);
        bridge->bindView(view);
        load(page);
    }

    void load(const QString& page)
    {
        // The spy is created before load starts, so a loadFinished that fires quickly is still
        // counted.
        QSignalSpy finished(view, &QWebView::loadFinished);
        view->load(QUrl::fromLocalFile(TestEnvironment::dataPath(QStringLiteral("bridge/") + page)));
        QVERIFY(finished.wait(10000));
    }

    // The script's result comes back as a QVariant, so string results are read with toString in
    // the slots.
    QVariant evaluate(const QString& script) { return view->page()->mainFrame()->evaluateJavaScript(script); }

    QWidget host;
    QWebView* view = nullptr;
    WebApi* bridge = nullptr;
};
} // namespace

// The bridge against real pages in QtWebKit.
class BridgePagesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void publishedBeforeScriptsRunAndAfterReload();
    void setSetArrivesInPageOrder();
    void storedStateReachesMainPage();
    void pageCallsTheBridge();

private:
    // Built once in initTestCase and kept for every slot, in the order the slots run.
    std::unique_ptr<BoundPage> m_data;
    std::unique_ptr<BoundPage> m_main;
    std::unique_ptr<BoundPage> m_paragraph;
};

void BridgePagesTest::initTestCase()
{
    m_data = std::make_unique<BoundPage>(QStringLiteral("dataDialog"), QStringLiteral("data.html"));
    m_main = std::make_unique<BoundPage>(QStringLiteral("MainWindow"), QStringLiteral("main.html"));
    m_paragraph = std::make_unique<BoundPage>(QStringLiteral("paragraph"), QStringLiteral("paragraph.html"));
}

// Resetting destroys host, view and bridge of each page; once the main page is gone PageFrames
// must no longer report a main frame.
void BridgePagesTest::cleanupTestCase()
{
    m_paragraph.reset();
    m_main.reset();
    m_data.reset();
    QVERIFY(!PageFrames::mainFrame());
}

void BridgePagesTest::publishedBeforeScriptsRunAndAfterReload()
{
    // bridgeAtParse is recorded by each page while it parses, and "object" means its bridge was
    // already there.
    QCOMPARE(m_main->evaluate(QStringLiteral("bridgeAtParse")).toString(), QStringLiteral("object"));
    QCOMPARE(m_data->evaluate(QStringLiteral("bridgeAtParse")).toString(), QStringLiteral("object"));
    QCOMPARE(m_paragraph->evaluate(QStringLiteral("bridgeAtParse")).toString(), QStringLiteral("object"));
    // Each page sees only its own name.
    QCOMPARE(m_main->evaluate(QStringLiteral("typeof ListenApi")).toString(), QStringLiteral("undefined"));
    // PageFrames hands out the network manager of the page bound as dataDialog.
    QCOMPARE(PageFrames::dataNetworkManager(), m_data->view->page()->networkAccessManager());

    // Overwriting the value first means the check after reload only passes if the reloaded page
    // recorded it again, with the bridge published anew.
    m_main->evaluate(QStringLiteral("window.bridgeAtParse = 'stale';"));
    QSignalSpy finished(m_main->view, &QWebView::loadFinished);
    m_main->view->reload();
    QVERIFY(finished.wait(10000));
    QCOMPARE(m_main->evaluate(QStringLiteral("bridgeAtParse")).toString(), QStringLiteral("object"));
}

void BridgePagesTest::setSetArrivesInPageOrder()
{
    // Eight arguments go in, and the main page's last setSet call holds seven in another order.
    // Traced by position, the page gets 1, 2, 7 ("off"), 5, 6, 4 ("Times New Roman") and 3
    // ("justify"), and the eighth ("5") is not among them.
    m_main->bridge->setSet(QStringLiteral("Larger"), QStringLiteral("Sepia"), QStringLiteral("justify"),
                           QStringLiteral("Times New Roman"), QStringLiteral("primary"),
                           QStringLiteral("explain"), QStringLiteral("off"), QStringLiteral("5"));
    QCOMPARE(m_main->evaluate(QStringLiteral("JSON.stringify(received.setSet[received.setSet.length - 1])"))
                 .toString(),
             QStringLiteral(
                 "[\"Larger\",\"Sepia\",\"off\",\"primary\",\"explain\",\"Times New Roman\",\"justify\"]"));
    // The sixth argument also reaches the paragraph page, as one saveState call with the key
    // explainTipState.
    QCOMPARE(m_paragraph->evaluate(QStringLiteral("JSON.stringify(received.saveState)")).toString(),
             QStringLiteral("[[\"explainTipState\",\"explain\"]]"));
}

void BridgePagesTest::storedStateReachesMainPage()
{
    // pageLoaded("online") gives the main page its setData map and makes the data page receive
    // getDownloadData and then getArticleData, after which PageFrames reports the library ready.
    m_main->bridge->pageLoaded(QStringLiteral("online"));
    const QVariantMap data = m_main->evaluate(QStringLiteral("received.setData")).toMap();
    QCOMPARE(data.value(QStringLiteral("volume")).toString(), QStringLiteral("80"));
    QCOMPARE(data.value(QStringLiteral("repeatState")).toString(), QStringLiteral("repeatOne"));
    // User information arrives unchanged, quotes and all, and cannot run code in the page.
    QCOMPARE(data.value(QStringLiteral("userInfo")).toString(),
             QStringLiteral("{\"name\":\"Ana\"}');window.pwned=true;//"));
    // If the user information had been spliced into script, its text would have defined pwned.
    QCOMPARE(m_main->evaluate(QStringLiteral("typeof pwned")).toString(), QStringLiteral("undefined"));
    QCOMPARE(m_data->evaluate(QStringLiteral("calls.join(',')")).toString(),
             QStringLiteral("getDownloadData,getArticleData"));
    QVERIFY(PageFrames::libraryReady());

    // After "index", downloadState reaches the page as JSON text keyed by id, not as an object.
    m_main->bridge->pageLoaded(QStringLiteral("index"));
    QCOMPARE(m_main->evaluate(QStringLiteral("received.setData.downloadState")).toString(),
             QStringLiteral("{\"42\":\"finished\"}"));
}

void BridgePagesTest::pageCallsTheBridge()
{
    // Here the call goes the other way, from the paragraph page's own script into the bridge,
    // whose answer sets the page's lang.
    m_paragraph->evaluate(QStringLiteral("ParagraphApi.pageLoaded('paragraph');"));
    QCOMPARE(m_paragraph->evaluate(QStringLiteral("received.lang")).toString(), QStringLiteral("es"));
}

int main(int argc, char* argv[])
{
    // Logging is installed before the QApplication exists.
    installLogging(QStringLiteral("tst_bridgepages"));
    QApplication application(argc, argv);
    BridgePagesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bridgepages.moc"
