/*
 * Drives a real MainWindow through its public accessors and checks what reaches the settings file,
 * the page's JavaScript, the settings dialog, the clipboard and the printer. init runs
 * TestEnvironment::clearDataDirectory before each test, and tests that need stored values write
 * them through openSettings before building the window. Page state is read with
 * evaluateJavaScript, mostly inside QTRY_ checks because the page loads asynchronously.
 */
#include "app/DataDialog.h"
#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/WebView.h"
#include "bridge/Paragraph.h"
#include "bridge/WebApi.h"
#include "dialogs/SetDialog.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenuBar>
#include <QNetworkProxy>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QWebFrame>
#include <QWindow>
#include <QtTest>

class MainWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestEnvironment::clearDataDirectory(); }
    void firstStartWritesPreferenceDefaultsOnly();
    void geometryIsStoredOnExit_data();
    void geometryIsStoredOnExit();
    void storedGeometryIsRestored();
    void menusAreTranslated();
    void startPageLoadsWithBridge();
    void proxyIsAppliedAndPageReloaded_data();
    void proxyIsAppliedAndPageReloaded();
    void translationStateReachesDialogFileAndBridge();
    void printingFollowsThePage();
    void copyWithoutSelectionClearsClipboard();
    void newWindowRequestsStayHidden();
    void closingClosesTheParagraphWindow();
    void unwritableLogDoesNotStopStartUp();
};

void MainWindowTest::firstStartWritesPreferenceDefaultsOnly()
{
    MainWindow window;
    QSettings file(settingsFilePath(), QSettings::IniFormat);
    // Eight keys, the preference defaults only: no geometry is written while the window lives; it
    // comes when the window is destroyed, as geometryIsStoredOnExit shows.
    QCOMPARE(file.allKeys().size(), 8);
    QCOMPARE(file.value(QStringLiteral("TranslationState")).toString(), QStringLiteral("on"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Miravela"));
    QVERIFY(window.isVisible());
    QCOMPARE(window.bridge()->preferences(), Preferences::defaults());
}

void MainWindowTest::geometryIsStoredOnExit_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("storedMaximized");
    QTest::addColumn<bool>("rectangleWritten");
    // A normal window stores its new rectangle; a maximized one stores only the flag, and a
    // minimized one keeps the earlier rectangle with a false flag.
    QTest::newRow("normal") << "normal" << false << true;
    QTest::newRow("maximized") << "maximized" << true << false;
    QTest::newRow("minimized") << "minimized" << false << false;
}

void MainWindowTest::geometryIsStoredOnExit()
{
    QFETCH(QString, state);
    QFETCH(bool, storedMaximized);
    QFETCH(bool, rectangleWritten);
    // Stored first so the window opens on it, and so rows that write no rectangle can be seen to
    // leave it as it was.
    const QRect earlier(40, 50, 930, 700);
    openSettings()->setValue(SettingsKeys::MainWindowRect, earlier);
    {
        MainWindow window;
        QTRY_COMPARE(window.geometry(), earlier);
        if (state == QLatin1String("normal")) {
            window.setGeometry(120, 130, 1000, 720);
            QTRY_COMPARE(window.geometry().size(), QSize(1000, 720));
        } else if (state == QLatin1String("maximized")) {
            window.showMaximized();
            QTRY_VERIFY(window.isMaximized());
        } else {
            window.showMinimized();
            QTRY_VERIFY(window.isMinimized());
        }
    }
    QSettings file(settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(file.value(SettingsKeys::MainWindowIsMax).toBool(), storedMaximized);
    // toBool of a missing key is false as well, so this proves the flag was written even in rows
    // expecting false.
    QVERIFY(file.contains(SettingsKeys::MainWindowIsMax));
    const QRect stored = file.value(SettingsKeys::MainWindowRect).toRect();
    if (rectangleWritten)
        QCOMPARE(stored.size(), QSize(1000, 720));
    else
        QCOMPARE(stored, earlier);
}

void MainWindowTest::storedGeometryIsRestored()
{
    openSettings()->setValue(SettingsKeys::MainWindowIsMax, true);
    MainWindow window;
    QTRY_VERIFY(window.isMaximized());
}

void MainWindowTest::menusAreTranslated()
{
    MainWindow window;
    const QStringList titles{window.menuBar()->actions().at(0)->text(),
                             window.menuBar()->actions().at(1)->text(),
                             window.menuBar()->actions().at(2)->text()};
    // The menus are expected in Chinese with no setup in the test, and in this order in the menu
    // bar.
    QCOMPARE(titles, (QStringList{"文件(&F)", "编辑(&E)", "帮助(&H)"}));
    const auto print = window.findChild<QAction*>(QStringLiteral("action_Print"));
    QVERIFY(print);
    QCOMPARE(print->text(), QStringLiteral("打印(&P)"));
    QCOMPARE(print->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    QVERIFY(!print->isEnabled());
}

void MainWindowTest::startPageLoadsWithBridge()
{
    MainWindow window;
    QWebFrame* frame = window.webView()->page()->mainFrame();
    QTRY_COMPARE(frame->evaluateJavaScript(QStringLiteral("typeof WebApi")).toString(),
                 QStringLiteral("object"));
    // A local file URL with exactly three slashes after the scheme, ending in the start page with
    // its language and version query.
    QVERIFY(window.pageUrl().startsWith(QStringLiteral("file:///")));
    QVERIFY(window.pageUrl().endsWith(QStringLiteral("/static/index.html?lang=es&version=3.5.0")));
    QVERIFY(!window.pageUrl().startsWith(QStringLiteral("file:////")));
    // The start page announces itself, which pushes the preferences into it.
    QTRY_COMPARE(frame
                     ->evaluateJavaScript(QStringLiteral("MiravelaReader.state.preferences && "
                                                         "MiravelaReader.state.preferences.textAlign"))
                     .toString(),
                 QStringLiteral("justify"));
}

void MainWindowTest::proxyIsAppliedAndPageReloaded_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("port");
    QTest::newRow("all empty") << QStringList{"", "", "", ""} << int(QNetworkProxy::NoProxy) << 0;
    // A host alone already gives an HTTP proxy, with port 0 when no port is given.
    QTest::newRow("host only") << QStringList{"proxy.lan", "", "", ""} << int(QNetworkProxy::HttpProxy) << 0;
}

void MainWindowTest::proxyIsAppliedAndPageReloaded()
{
    QFETCH(QStringList, texts);
    QFETCH(int, type);
    QFETCH(int, port);
    MainWindow window;
    // The first load of the start page is awaited and then forgotten, so the spy counts only the
    // reload that applyProxyAndLoad starts.
    QSignalSpy loads(window.webView(), &QWebView::loadFinished);
    QTRY_VERIFY(!loads.isEmpty());
    loads.clear();
    window.applyProxyAndLoad(texts[0], texts[1], texts[2], texts[3]);
    QCOMPARE(int(QNetworkProxy::applicationProxy().type()), type);
    QCOMPARE(int(QNetworkProxy::applicationProxy().port()), port);
    QCOMPARE(QNetworkProxy::applicationProxy().hostName(), texts[0]);
    QTRY_COMPARE(loads.size(), 1);
    // No service here: the start page cannot connect, and names the proxy when there is one.
    QWebFrame* frame = window.webView()->page()->mainFrame();
    // The failure can take a while to show, hence the twenty-second limit.
    QTRY_VERIFY_WITH_TIMEOUT(
        !frame->evaluateJavaScript(QStringLiteral("document.getElementById('banner').hidden")).toBool(),
        20000);
    const QString banner =
        frame->evaluateJavaScript(QStringLiteral("document.getElementById('banner-text').textContent"))
            .toString();
    // The banner text is checked for the Chinese word the page uses for the proxy, present only in
    // the row that sets one.
    QCOMPARE(banner.contains(QStringLiteral("代理")), type != int(QNetworkProxy::NoProxy));
    // The application proxy is process-wide, so it is reset for the tests that follow.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void MainWindowTest::translationStateReachesDialogFileAndBridge()
{
    MainWindow window;
    // The page calls the bridge slot, which only forwards to the window.
    window.bridge()->setTranslationState(QStringLiteral("tap"));
    // The one call has to update the window, the dialog's combo box and pending values, and the
    // settings file; index 1 of the combo box is the "tap" entry.
    QCOMPARE(window.preferences().translationState, QStringLiteral("tap"));
    QCOMPARE(window.setDialog()->findChild<QComboBox*>(QStringLiteral("translationState"))->currentIndex(),
             1);
    QCOMPARE(window.setDialog()->pending().translationState, QStringLiteral("tap"));
    QCOMPARE(openSettings()->value(SettingsKeys::TranslationState).toString(), QStringLiteral("tap"));
    // The next page to load (the local library, say) is given the same choice.
    QCOMPARE(window.bridge()->preferences().translationState, QStringLiteral("tap"));
    QWebFrame* frame = window.webView()->page()->mainFrame();
    // The page's script object must exist before pageLoaded can push the state into it.
    QTRY_VERIFY(frame->evaluateJavaScript(QStringLiteral("typeof MiravelaReader === 'object'")).toBool());
    window.bridge()->pageLoaded(QStringLiteral("local"));
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("MiravelaReader.state.translation")).toString(),
             QStringLiteral("tap"));

    // An unrecognised value still reaches the settings file, while the combo box is expected to
    // stay on index 1.
    window.setTranslationState(QStringLiteral("sideways"));
    QCOMPARE(window.setDialog()->findChild<QComboBox*>(QStringLiteral("translationState"))->currentIndex(),
             1);
    QCOMPARE(openSettings()->value(SettingsKeys::TranslationState).toString(), QStringLiteral("sideways"));
}

void MainWindowTest::printingFollowsThePage()
{
    MainWindow window;
    const auto print = window.findChild<QAction*>(QStringLiteral("action_Print"));
    window.bridge()->setHtmlPage(QStringLiteral("<h1>El tren</h1><p>Sale a las ocho.</p>"),
                                 QStringLiteral("El tren"));
    // Handing an article to the bridge enables Print and keeps a copy of it, with its title, for
    // printing.
    QVERIFY(print->isEnabled());
    QCOMPARE(window.printTitle(), QStringLiteral("El tren"));
    QVERIFY(window.printDocument()->toPlainText().contains(QStringLiteral("Sale a las ocho.")));
    // The next article replaces the copy, whether or not the last one was ever laid out.
    window.bridge()->setHtmlPage(QStringLiteral("<p>Llega tarde.</p>"), QStringLiteral("El autobús"));
    window.bridge()->setHtmlPage(QStringLiteral("<p>Sale temprano.</p>"), QStringLiteral("El barco"));
    QCOMPARE(window.printDocument()->toPlainText(), QStringLiteral("Sale temprano."));
    QCOMPARE(window.printTitle(), QStringLiteral("El barco"));
    // Turning printing off disables the action but keeps the copy, which printPage still prints
    // below.
    window.bridge()->setPrintAble(false);
    QVERIFY(!print->isEnabled());

    QTemporaryDir directory;
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(directory.filePath(QStringLiteral("article.pdf")));
    window.printPage(&printer);
    // Printing sets Times New Roman on the copy; a non-empty PDF file shows the copy was laid out
    // and written.
    QCOMPARE(window.printDocument()->document()->defaultFont().family(), QStringLiteral("Times New Roman"));
    QVERIFY(QFileInfo(printer.outputFileName()).size() > 0);
}

void MainWindowTest::copyWithoutSelectionClearsClipboard()
{
    MainWindow window;
    QApplication::clipboard()->setText(QStringLiteral("left over"));
    window.findChild<QAction*>(QStringLiteral("action_Copy"))->trigger();
    // With nothing selected, Copy empties the clipboard rather than leaving the older text in it.
    QCOMPARE(QApplication::clipboard()->text(), QString());
}

void MainWindowTest::newWindowRequestsStayHidden()
{
    MainWindow window;
    QWebFrame* frame = window.webView()->page()->mainFrame();
    QTRY_COMPARE(frame->evaluateJavaScript(QStringLiteral("typeof WebApi")).toString(),
                 QStringLiteral("object"));
    QTRY_VERIFY(frame->url().isValid());
    const QUrl before = frame->url();
    // Counts only visible top-level windows, so a window shown for the request would add one.
    const auto visibleWindows = [] {
        int count = 0;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            count += window->isVisible() ? 1 : 0;
        return count;
    };
    const int windowsBefore = visibleWindows();
    // The script gets a window object back, so the request is accepted, yet no window becomes
    // visible and the frame keeps its URL.
    const QVariant opened = frame->evaluateJavaScript(QStringLiteral("window.open('about:blank') !== null"));
    QCOMPARE(opened.toBool(), true);
    QTest::qWait(50);
    QCOMPARE(visibleWindows(), windowsBefore);
    QCOMPARE(frame->url(), before);
}

void MainWindowTest::closingClosesTheParagraphWindow()
{
    MainWindow window;
    window.paragraphWindow()->show();
    QVERIFY(window.paragraphWindow()->isVisible());
    // Closing the main window must also hide the paragraph window that was shown separately.
    window.close();
    QVERIFY(!window.paragraphWindow()->isVisible());
    QVERIFY(!window.isVisible());
}

void MainWindowTest::unwritableLogDoesNotStopStartUp()
{
    QTemporaryDir directory;
    const QString previous = logFilePath();
    // A directory as the log path cannot be opened for appending, so logging inside the scope is
    // lost, yet the window must still show and its page still get the bridge.
    setLogFilePath(directory.path());
    {
        MainWindow window;
        qWarning("lost");
        QVERIFY(window.isVisible());
        QTRY_COMPARE(
            window.webView()->page()->mainFrame()->evaluateJavaScript(QStringLiteral("typeof WebApi")),
            QVariant(QStringLiteral("object")));
    }
    // Restored after the window is gone, so later tests log to the usual file again.
    setLogFilePath(previous);
}

int main(int argc, char* argv[])
{
    installLogging(QStringLiteral("tst_mainwindow"));
    QApplication application(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
