/*
 * Runs an end-to-end check that a learner's downloads, settings and history survive a clean quit
 * and a hard kill, by starting this same executable three times as child processes. main either
 * runs one phase, when given --phase, or runs the test, whose workSurvivesQuitAndKill starts the
 * build, check and after-kill phases in that order. Each phase wraps a fresh MainWindow in a
 * ProgramRun and drives its web pages through JavaScript. The phases share state only through the
 * data directory: the engine's stored data, and small restart-test- files written by remember and
 * read by recalled. The check phase prints a ready line on stdout, and the parent kills it with
 * SIGKILL once that line appears.
 */
#include "ServiceProcess.h"
#include "app/Directories.h"
#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/WebView.h"
#include "bridge/WebApi.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QWebFrame>
#include <QtTest>

#include <csignal>
#include <functional>

// The learner's work across restarts: every run below is a separate program instance on the same
// data folder, built as the entry point builds it, and ended the way a learner ends it (Ctrl+Q,
// or a kill in the middle of the work).

namespace {

// Command-line flag that makes main run a single program phase instead of the test; the argument
// after it names the phase.
const QString PhaseArgument = QStringLiteral("--phase");
// Line the check phase prints once its last download is recorded on disk; runProgram kills the
// child as soon as this text is in the captured output.
const QByteArray ReadyForKill = "ready-for-kill";

// ---- one program run, driven through its pages --------------------------------------------

class ProgramRun
{
public:
    // Each run owns one MainWindow for its whole life, and close destroys it.
    ProgramRun()
    {
        m_window = std::make_unique<MainWindow>();
        m_window->resize(1100, 760);
    }

    MainWindow* window() const { return m_window.get(); }
    // runPhase calls this after exec returns, so the window is destroyed while the QApplication
    // still exists.
    void close() { m_window.reset(); }

    // Evaluates script in the main frame of the window's page; callers convert the result with
    // toBool, toInt or toString.
    QVariant js(const QString& script)
    {
        return m_window->webView()->page()->mainFrame()->evaluateJavaScript(script);
    }
    // Polls condition as JavaScript, processing events between tries, until it is truthy or
    // milliseconds pass; returns false on timeout.
    bool waitFor(const QString& condition, int milliseconds = 20000)
    {
        return QTest::qWaitFor([&] { return js(condition).toBool(); }, milliseconds);
    }
    // True once the URL path ends with path and the reader object and body exist, so scripts after
    // a navigation do not run against the old page; gives up after 15 seconds.
    bool onPage(const QString& path)
    {
        return QTest::qWaitFor(
            [&] {
                return m_window->webView()->page()->mainFrame()->url().path().endsWith(path) &&
                       js(QStringLiteral("typeof MiravelaReader === 'object' && !!document.body")).toBool();
            },
            15000);
    }

    // Marks the run failed; the phase functions check failed() to stop early, and runPhase turns
    // it into exit code 3.
    void fail(const QString& what)
    {
        // The log handler keeps messages in the log file; the parent shows this run's stderr.
        fprintf(stderr, "Step failed: %s\n", qUtf8Printable(what));
        m_failed = true;
    }
    bool failed() const { return m_failed; }

    // Opens the article at articleIndex of the channel at channelIndex on the start page.
    QString openArticle(int channelIndex, int articleIndex)
    {
        // Shows the channel grid first; the wait needs more than channelIndex cards, e.g.
        // channelIndex 0 needs at least one.
        js(QStringLiteral("MiravelaIndex.show('channels');"));
        if (!waitFor(QStringLiteral("document.querySelectorAll('#channel-grid .card').length > %1")
                         .arg(channelIndex))) {
            fail(QStringLiteral("channels"));
            return {};
        }
        // Clicking the card fills the article list, and the open buttons are waited for by index
        // in the same way.
        js(QStringLiteral("document.querySelectorAll('#channel-grid .card')[%1].click();").arg(channelIndex));
        if (!waitFor(QStringLiteral("document.querySelectorAll('#article-list .article-open').length > %1")
                         .arg(articleIndex))) {
            fail(QStringLiteral("articles"));
            return {};
        }
        // The row's article, and no other: an article may still be open from before.
        const QString id =
            js(QStringLiteral("document.querySelectorAll('#article-list .article')[%1].dataset.id")
                   .arg(articleIndex))
                .toString();
        js(QStringLiteral("document.querySelectorAll('#article-list .article-open')[%1].click();")
               .arg(articleIndex));
        // Both the id match and at least two rendered sentences are required before the article
        // counts as open.
        if (!waitFor(QStringLiteral("String(MiravelaReader.state.article.uuid) === '%1' &&"
                                    " document.querySelectorAll('#sentences .sentence').length > 1")
                         .arg(id))) {
            fail(QStringLiteral("open article ") + id);
            return {};
        }
        // On any failure the result is an empty string, so callers check failed() instead of the
        // id.
        return id;
    }

    // Clicks the reader's download button, waits up to 30 seconds for the three files named after
    // the id, then waits for the downloads list to show the finished status. A file timeout marks
    // failure but still goes on to the list check.
    void download(const QString& articleId)
    {
        js(QStringLiteral("document.getElementById('download-button').click();"));
        // dataDirectory() is joined directly to the id, so it must end in a separator.
        const QString base = dataDirectory() + articleId;
        if (!QTest::qWaitFor(
                [&] {
                    return QFile::exists(base + QStringLiteral(".zip")) &&
                           QFile::exists(base + QStringLiteral(".rar")) &&
                           QFile::exists(base + QStringLiteral(".bin"));
                },
                30000))
            fail(QStringLiteral("download of ") + articleId);
        js(QStringLiteral("MiravelaIndex.show('downloads');"));
        if (!waitFor(downloadStatusIs(articleId, QStringLiteral("已下载"))))
            fail(QStringLiteral("download list shows ") + articleId + QStringLiteral(" finished"));
    }

    // Returns a JavaScript expression, not a result: it is true only when the .download row whose
    // data-id is articleId has a .status child whose text equals status exactly. Both values are
    // inserted unescaped, so they must not contain quotes.
    static QString downloadStatusIs(const QString& articleId, const QString& status)
    {
        return QStringLiteral(
                   "(function () { var s = document.querySelector('.download[data-id=\"%1\"] .status');"
                   " return !!s && s.textContent === '%2'; })()")
            .arg(articleId, status);
    }

    void quitWithShortcut()
    {
        // The menu action behind Ctrl+Q.
        m_window->findChild<QAction*>(QStringLiteral("action_Quit"))->trigger();
    }

private:
    std::unique_ptr<MainWindow> m_window;
    // Set by fail and never cleared, so every failed() check after the first failure returns true.
    bool m_failed = false;
};

// What the data page has written to disk: its local storage database, read beside the engine.
QJsonObject storedArticles()
{
    // If the store file does not exist yet, the result is an empty object.
    const QString path = dataDirectory() + QStringLiteral("file__0.localstorage");
    QJsonObject articles;
    {
        // A named connection keeps the default connection untouched; the inner block destroys this
        // handle before removeDatabase, as Qt requires for a connection name to be removed.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        database.setDatabaseName(path);
        // Opened read-only, so peeking while the program runs does not write to the store.
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (QFile::exists(path) && database.open()) {
            QSqlQuery query(database);
            // One item per article, "miravela.article.<id>".
            query.prepare(
                QStringLiteral("SELECT key, value FROM ItemTable WHERE key LIKE 'miravela.article.%'"));
            if (query.exec()) {
                while (query.next()) {
                    // Strips the key prefix to get the id, e.g. key miravela.article.42 gives 42.
                    const QString id = query.value(0).toString().mid(int(qstrlen("miravela.article.")));
                    const QByteArray raw = query.value(1).toByteArray();
                    // Values are stored as UTF-16 bytes, so the byte count is halved to get the
                    // character count; an odd trailing byte is dropped.
                    const QString text = QString::fromUtf16(
                        reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
                    // Text that is not a JSON object gives an empty object for that id instead of
                    // an error.
                    articles.insert(id, QJsonDocument::fromJson(text.toUtf8()).object());
                }
            }
        }
        database.close();
    }
    // Removing the connection lets each call add the same name again.
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return articles;
}

// The ids the runs share through a small file in the data folder.
void remember(const QString& name, const QString& value)
{
    // Overwrites restart-test-<name> in the data directory; if the file cannot be opened nothing
    // is written, and recalled later returns an empty string.
    QFile file(dataDirectory() + QStringLiteral("restart-test-") + name);
    if (file.open(QIODevice::WriteOnly))
        file.write(value.toUtf8());
}
QString recalled(const QString& name)
{
    QFile file(dataDirectory() + QStringLiteral("restart-test-") + name);
    // The whole file as UTF-8, or an empty string when it is missing.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// First run: three downloads, one deleted, the volume turned down, dictation chosen, the
// translation switched; then Ctrl+Q.
void buildUp(ProgramRun& run)
{
    QStringList ids;
    QStringList titles;
    // Opens and downloads the first three articles of the first channel, stopping at the first
    // failure; an id is appended even when its download failed.
    for (int index = 0; index < 3 && !run.failed(); ++index) {
        const QString id = run.openArticle(0, index);
        titles << run.js(QStringLiteral("String(MiravelaReader.state.article.title)")).toString();
        if (!run.failed())
            run.download(id);
        ids << id;
    }
    if (run.failed())
        return;
    // The first two ids are kept and the third is deleted below, e.g. ids a, b, c store kept as
    // a,b and deleted as c.
    remember(QStringLiteral("kept"), ids.mid(0, 2).join(QLatin1Char(',')));
    remember(QStringLiteral("deleted"), ids.at(2));
    remember(QStringLiteral("deleted-title"), titles.at(2));

    // Reopens the first article so the reader is loaded for the volume, mode and translation
    // calls.
    run.openArticle(0, 0);
    run.js(QStringLiteral("MiravelaReader.setVolume(15); MiravelaReader.setMode('dictation');"
                          "media.translateControl();"));
    // The translation state is read after the toggle, so later runs compare against the value it
    // ended on rather than an assumed one.
    remember(QStringLiteral("translation"),
             run.js(QStringLiteral("MiravelaReader.state.translation")).toString());

    run.js(QStringLiteral("document.getElementById('goto-local').click();"));
    // Waits for the third download's delete button, not just for the page, before clicking it.
    if (!run.onPage(QStringLiteral("/local/local.html")) ||
        !run.waitFor(
            QStringLiteral("!!document.querySelector('.article[data-id=\"%1\"] .delete')").arg(ids.at(2))))
        return run.fail(QStringLiteral("local library lists the third download"));
    // Asked, then confirmed.
    for (int click = 0; click < 2; ++click)
        run.js(QStringLiteral("document.querySelector('.article[data-id=\"%1\"] .delete').click();")
                   .arg(ids.at(2)));
    // Ends this run as a learner would; the parent requires exit code 0 from it.
    run.quitWithShortcut();
}

// Later runs: everything the first run left is there (the deleted article too, until it is
// downloaded again).
void checkEverythingThere(ProgramRun& run, bool deletedStillDeleted)
{
    // An empty kept file splits into one empty id, which then fails the list checks.
    const QStringList kept = recalled(QStringLiteral("kept")).split(QLatin1Char(','));
    const QString deleted = recalled(QStringLiteral("deleted"));
    // The start page must show at least one channel card before anything else is queried.
    if (!run.waitFor(QStringLiteral("document.querySelectorAll('#channel-grid .card').length > 0")))
        return run.fail(QStringLiteral("start page"));

    run.js(QStringLiteral("MiravelaIndex.show('downloads');"));
    for (const QString& id : kept) {
        if (!run.waitFor(ProgramRun::downloadStatusIs(id, QStringLiteral("已下载"))))
            run.fail(QStringLiteral("downloads list ") + id);
    }
    // When deletedStillDeleted is false, the third article has been downloaded again, so its row
    // is allowed to be there.
    if (deletedStillDeleted &&
        run.js(QStringLiteral("!!document.querySelector('.download[data-id=\"%1\"]')").arg(deleted)).toBool())
        run.fail(QStringLiteral("the deleted article is back in the downloads"));

    // The volume must be 15 both in the page state and in the bridge, so both sides must have kept
    // it.
    if (run.js(QStringLiteral("MiravelaReader.state.volume")).toInt() != 15 ||
        run.window()->bridge()->volume() != 15)
        run.fail(QStringLiteral("volume: page %1, bridge %2")
                     .arg(run.js(QStringLiteral("MiravelaReader.state.volume")).toInt())
                     .arg(run.window()->bridge()->volume()));
    if (run.js(QStringLiteral("MiravelaReader.state.mode")).toString() != QLatin1String("dictation"))
        run.fail(QStringLiteral("mode"));
    if (run.js(QStringLiteral("MiravelaReader.state.translation")).toString() !=
        recalled(QStringLiteral("translation")))
        run.fail(QStringLiteral("translation state"));

    // The history names the deleted article by its title, and what was studied.
    run.js(QStringLiteral("MiravelaIndex.show('history');"));
    // Expression giving the heading text of the deleted entry, or an empty string when there is
    // none; prefixed with !! it becomes the wait condition.
    const QString deletedTitle =
        QStringLiteral(
            "(function () { var h = document.querySelector('#history-list .deleted-article[data-id=\"%1\"] "
            "h3'); return h ? h.textContent : ''; })()")
            .arg(deleted);
    if (deletedStillDeleted && (!run.waitFor(QStringLiteral("!!") + deletedTitle) ||
                                run.js(deletedTitle).toString() != recalled(QStringLiteral("deleted-title"))))
        run.fail(QStringLiteral("history names the deleted article: ") + run.js(deletedTitle).toString());
    // After the re-download, any heading for that id among the deleted entries is a failure.
    if (!deletedStillDeleted && !run.js(deletedTitle).toString().isEmpty())
        run.fail(QStringLiteral("downloaded again, the article left the deleted ones"));
    // Each kept article must appear as a studied entry; this is checked once, without waiting.
    for (const QString& id : kept) {
        if (!run.js(QStringLiteral("!!document.querySelector('#history-list .studied[data-id=\"%1\"]')")
                        .arg(id))
                 .toBool())
            run.fail(QStringLiteral("history of study lists ") + id);
    }

    run.js(QStringLiteral("document.getElementById('goto-local').click();"));
    if (!run.onPage(QStringLiteral("/local/local.html")))
        return run.fail(QStringLiteral("local library page"));
    // Each kept article must be listed in the local library.
    for (const QString& id : kept) {
        if (!run.waitFor(QStringLiteral("!!document.querySelector('.article[data-id=\"%1\"]')").arg(id)))
            run.fail(QStringLiteral("local library ") + id);
    }
    // Returns to the online start page, so the caller continues from there.
    run.js(QStringLiteral("document.getElementById('goto-online').click();"));
    if (!run.onPage(QStringLiteral("/static/index.html")))
        run.fail(QStringLiteral("back online"));
}

// Second run: all there; then one more download, killed once it is finished.
void checkThenDownloadAndWaitForKill(ProgramRun& run)
{
    // Stops on a failure, so the ready line is never printed and the parent reports that the run
    // did not get to its kill.
    checkEverythingThere(run, true);
    if (run.failed())
        return;
    // The deleted article, downloaded again.
    const QString id = run.openArticle(0, 2);
    if (run.failed())
        return;
    run.download(id);
    // Remembered before the disk wait, so the after-kill run knows which download to look for.
    remember(QStringLiteral("crashed"), id);
    // Written when the record changes, not only at exit.
    if (!QTest::qWaitFor(
            [&] {
                // Rereads the store from disk on every poll; the record's downloadState must
                // already be finished on disk before the kill.
                return storedArticles().value(id).toObject().value(QStringLiteral("downloadState")) ==
                       QLatin1String("finished");
            },
            20000))
        return run.fail(QStringLiteral("the finished download reached the disk"));
    // Flushed so the parent reads the line at once even though stdout is a pipe.
    fputs(ReadyForKill.constData(), stdout);
    fputs("\n", stdout);
    fflush(stdout);
    QTest::qWait(120000); // the parent kills this run
    // Reached only if no kill came during the wait; the run then exits with 3.
    run.fail(QStringLiteral("not killed"));
}

// Third run, after the kill: the download finished before it is in the library too.
void checkAfterKill(ProgramRun& run)
{
    // Passes false because the third article was downloaded again in the previous run and must no
    // longer be listed as deleted.
    checkEverythingThere(run, false);
    const QString id = recalled(QStringLiteral("crashed"));
    run.js(QStringLiteral("MiravelaIndex.show('downloads');"));
    // The download finished just before the kill must show as finished after the restart.
    if (!run.waitFor(ProgramRun::downloadStatusIs(id, QStringLiteral("已下载"))))
        run.fail(QStringLiteral("the download before the kill"));
    run.quitWithShortcut();
}

// Runs one phase in its own QApplication. The phase starts from a zero-delay timer so it runs
// inside the event loop that page loading and qWaitFor need. Exit code 3 means a failed step;
// otherwise it is the loop's own result.
int runPhase(const QString& phase, int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Microsoft Yahei, 宋体"), 9));
    // Kept on the heap so the lambda can use it by reference and it can be closed after exec
    // returns.
    auto run = std::make_unique<ProgramRun>();
    QTimer::singleShot(0, [&] {
        // Any phase name other than build or check runs the after-kill checks.
        if (phase == QLatin1String("build"))
            buildUp(*run);
        else if (phase == QLatin1String("check"))
            checkThenDownloadAndWaitForKill(*run);
        else
            checkAfterKill(*run);
        if (run->failed())
            QCoreApplication::exit(3);
    });
    const int result = application.exec();
    run->close();
    return result;
}

} // namespace

// Parent side of the test: starts the service once, then runs the three phases as child processes
// in order.
class RestartTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void workSurvivesQuitAndKill();

private:
    // Runs this executable as one program run; waits for readyLine when given, and kills it then.
    bool runProgram(const QString& phase, int* exitCode, const QByteArray& readyLine = {});

    // Service the child runs talk to; started once for all three runs.
    ServiceProcess m_service;
};

void RestartTest::initTestCase()
{
    QString error;
    // The whole test case fails when the service cannot start, with its error as the message.
    QVERIFY2(m_service.start(&error), qPrintable(error));
    m_service.pointProgramHere();
}

bool RestartTest::runProgram(const QString& phase, int* exitCode, const QByteArray& readyLine)
{
    QProcess program;
    // The child's stderr goes straight to this process, while stdout is captured to look for
    // readyLine.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(), {PhaseArgument, phase});
    if (!program.waitForStarted(10000))
        return false;
    QByteArray output;
    bool killed = false;
    // A guard against a hung run, not a speed requirement.
    QDeadlineTimer deadline(180000);
    // Polls every 200 ms, collecting stdout, until the child ends or 180 seconds pass.
    while (!deadline.hasExpired() && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(200);
        output += program.readAllStandardOutput();
        // Kills at most once; with an empty readyLine the loop just waits for the run to end.
        if (!readyLine.isEmpty() && !killed && output.contains(readyLine)) {
            ::kill(pid_t(program.processId()), SIGKILL);
            killed = true;
        }
    }
    program.waitForFinished(10000);
    *exitCode = program.exitStatus() == QProcess::CrashExit ? -1 : program.exitCode();
    // With a readyLine, success means the kill happened; the caller checks the exit code
    // separately.
    return readyLine.isEmpty() || killed;
}

void RestartTest::workSurvivesQuitAndKill()
{
    int exitCode = 0;
    QVERIFY(runProgram(QStringLiteral("build"), &exitCode));
    QCOMPARE(exitCode, 0);
    // After a clean quit, the page's store file must already exist on disk.
    QVERIFY2(QFile::exists(dataDirectory() + QStringLiteral("file__0.localstorage")),
             "the data page's store is on disk");

    QVERIFY2(runProgram(QStringLiteral("check"), &exitCode, ReadyForKill), "the second run got to its kill");
    // An exit code of -1 shows that the run ended by the kill, not by a quit or a failed step (3).
    QCOMPARE(exitCode, -1);

    QVERIFY(runProgram(QStringLiteral("after-kill"), &exitCode));
    QCOMPARE(exitCode, 0);
}

int main(int argc, char* argv[])
{
    // Looks for --phase followed by a value; index + 1 < argc makes sure the value exists. A phase
    // run gets argc 1, so Qt sees only the program name.
    installLogging(QStringLiteral("tst_restart"));
    for (int index = 1; index + 1 < argc; ++index) {
        if (QString::fromLocal8Bit(argv[index]) == PhaseArgument)
            return runPhase(QString::fromLocal8Bit(argv[index + 1]), 1, argv);
    }
    // Without --phase this process is the parent running the test.
    QApplication application(argc, argv);
    RestartTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_restart.moc"
