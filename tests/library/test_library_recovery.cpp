/*
 * End-to-end test that starts the real MainWindow offline on a copy of the orphan fixture and
 * drives its start page by evaluating JavaScript in the web view's main frame. initTestCase has to
 * finish before the window exists, so the API host variable, the copied files and the reset offer
 * are in place when MainWindow starts. The single test steps through checking the offer, clicking
 * restore, clicking delete and opening the local library, and each step relies on the page state
 * the previous one left. cleanupTestCase destroys the window while main's QApplication is still
 * alive.
 */
#include "app/Directories.h"
#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/WebView.h"
#include "library/LibraryRecovery.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWebFrame>
#include <QtTest>

// The program started on a data folder whose records were lost (the fixture of
// test_orphaned_articles): the start page offers the articles back and lists what cannot be read.
class LibraryRecoveryTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void offersRestoresAndDeletesOnlyWhenAsked();

private:
    // Returns the value of the script's last expression as a QVariant, so a missing element or a
    // false test shows up as a false or empty conversion rather than an error.
    QVariant js(const QString& script)
    {
        return m_window->webView()->page()->mainFrame()->evaluateJavaScript(script);
    }
    // Created in initTestCase after the data directory is filled and released in cleanupTestCase,
    // so one window serves the whole test.
    std::unique_ptr<MainWindow> m_window;
};

void LibraryRecoveryTest::initTestCase()
{
    // No service: the program starts offline.
    qputenv("MIRAVELA_API_HOST", "127.0.0.1:9");
    // The fixture is the folder test_orphaned_articles scans, and it is copied rather than used in
    // place so the later delete step only removes files from the data directory.
    const QDir fixture(QStringLiteral(MIRAVELA_TEST_DATA_DIR "/library/orphans"));
    QDir().mkpath(dataDirectory());
    for (const QString& name : fixture.entryList(QDir::Files)) {
        // The web engine's own store is not ours to fake.
        if (name != QLatin1String("file__0.localstorage"))
            QVERIFY(QFile::copy(fixture.filePath(name), dataDirectory() + name));
    }
    // Runs before MainWindow is constructed, so whatever offer state it resets is in effect when
    // the window starts.
    LibraryRecovery::resetOffer();
    m_window = std::make_unique<MainWindow>();
}

void LibraryRecoveryTest::cleanupTestCase()
{
    m_window.reset();
}

void LibraryRecoveryTest::offersRestoresAndDeletesOnlyWhenAsked()
{
    // QTRY keeps the event loop running while it polls, giving the page up to 15 s to load and
    // insert the element with id recovery.
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("!!document.getElementById('recovery')")).toBool(), 15000);
    const QString offer = js(QStringLiteral("document.getElementById('recovery').textContent")).toString();
    for (const char* title : {"《El mercado》 市场", "《El metro de Madrid》", "《La siesta》"})
        QVERIFY2(offer.contains(QString::fromUtf8(title)), qPrintable(offer));
    // An unreadable article appears as a file name followed by its reason in full-width
    // parentheses, and the two reasons match those expected in test_orphaned_articles.
    for (const char* file : {"deadbeef-0000-4000-8000-000000000004.bin（句子文件无法读取）",
                             "5ca1ab1e-0000-4000-8000-000000000006.rar（没有句子文件，无法恢复）"})
        QVERIFY2(offer.contains(QString::fromUtf8(file)), qPrintable(offer));
    // Offered, not yet done: nothing deleted, nothing in the library.
    QVERIFY(QFile::exists(dataDirectory() + QStringLiteral("deadbeef-0000-4000-8000-000000000004.bin")));
    // An empty download order shows the offer alone put nothing in the library.
    QCOMPARE(js(QStringLiteral("MiravelaDownloads.store.order.length")).toInt(), 0);
    // Offline from the start: the learner is pointed to the local library.
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("document.getElementById('banner-text').textContent"))
                                 .toString()
                                 .contains(QStringLiteral("本地文章")),
                             15000);

    js(QStringLiteral(
        "document.getElementById('recovery-restore').click(); MiravelaIndex.show('downloads');"));
    // The three ids include c0ffee00-0000-4000-8000-000000000003, which the fixture's records
    // still knew. The script returns an empty string while a row is missing, so QTRY_COMPARE keeps
    // polling instead of failing on null.
    for (const char* id : {"a1b2c3d4-0000-4000-8000-000000000001", "a1b2c3d4-0000-4000-8000-000000000002",
                           "c0ffee00-0000-4000-8000-000000000003"}) {
        QTRY_COMPARE(
            js(QStringLiteral("(function () { var s = document.querySelector("
                              "'.download[data-id=\"%1\"] .status'); return s ? s.textContent : ''; })()")
                   .arg(QLatin1String(id)))
                .toString(),
            QStringLiteral("已下载"));
    }
    // The unreadable article must not have become a download.
    QVERIFY(
        !js(QStringLiteral(
                "!!document.querySelector('.download[data-id=\"deadbeef-0000-4000-8000-000000000004\"]')"))
             .toBool());

    // The first loop checks that the unreadable articles' files are gone, and the second checks
    // that restored articles and the program's own files are still there.
    js(QStringLiteral("document.getElementById('recovery-delete').click();"));
    for (const char* gone :
         {"deadbeef-0000-4000-8000-000000000004.bin", "deadbeef-0000-4000-8000-000000000004.rar",
          "0dd0dd00-0000-4000-8000-000000000005.bin", "5ca1ab1e-0000-4000-8000-000000000006.rar"})
        QVERIFY2(!QFile::exists(dataDirectory() + QLatin1String(gone)), gone);
    for (const char* kept : {"a1b2c3d4-0000-4000-8000-000000000001.rar",
                             "c0ffee00-0000-4000-8000-000000000003.zip", "settings.ini", "lumo_log.txt"})
        QVERIFY2(QFile::exists(dataDirectory() + QLatin1String(kept)), kept);

    // The restored articles open in the local library.
    js(QStringLiteral("document.getElementById('goto-local').click();"));
    // The first restored article must show up as an article element in the local library within 10
    // s.
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral(
               "!!document.querySelector('.article[data-id=\"a1b2c3d4-0000-4000-8000-000000000001\"]')"))
            .toBool(),
        10000);
}

int main(int argc, char* argv[])
{
    // Logging is installed before the QApplication exists, and main calls qExec directly so this
    // setup runs first.
    installLogging(QStringLiteral("test_library_recovery"));
    QApplication application(argc, argv);
    LibraryRecoveryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_library_recovery.moc"
