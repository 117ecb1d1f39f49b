/*
 * Checks that the program fits at four window sizes: no controls overlap, none are cut, the player
 * bar stays in the window and the preferences dialog shows all of its content. everyViewFits_data
 * makes one row for each view at each size, with the views in the outer loop. Each row resizes the
 * window, brings the program to its view through showView, saves a screenshot and runs
 * kPageLayoutProblems in the page, which returns a JSON array of fault lines. Preferences rows
 * check the dialog's widgets with clippedWidgets instead, once at the normal font and once at a
 * font half again as large. initTestCase downloads an article, so the library view has a row to
 * show.
 */
#include "ServiceProcess.h"
#include "app/Directories.h"
#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/WebView.h"
#include "app/WidgetSurfaces.h"
#include "dialogs/SetDialog.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QWebFrame>
#include <QtTest>

namespace {
// Every fault of the page's layout, one line each; an empty list when it fits. The controls are
// the things a learner clicks or reads in the player bar. One scrolled out of sight inside its
// pane is not shown and not checked; one cut by any other box, or by the window, is a fault.
const char* const kPageLayoutProblems = R"JS(
(function () {
    var problems = [];
    var width = window.innerWidth, height = window.innerHeight;
    var describe = function (e) {
        return e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') +
            (e.className && typeof e.className === 'string' ? '.' + e.className.trim().split(/\s+/).join('.') : '') +
            ' "' + (e.textContent || e.value || '').trim().slice(0, 12) + '"';
    };
    var shown = function (e) {
        if (e.getClientRects().length === 0) { return false; }
        var style = getComputedStyle(e);
        return style.visibility !== 'hidden' && style.opacity !== '0';
    };
    var boxOf = function (e) {
        var r = e.getBoundingClientRect();
        var box = { left: r.left, top: r.top, right: r.right, bottom: r.bottom, cut: null };
        for (var a = e.parentElement; a; a = a.parentElement) {
            var style = getComputedStyle(a);
            var overflow = style.overflowX + ' ' + style.overflowY;
            if (!/auto|scroll|hidden/.test(overflow)) { continue; }
            var c = a.getBoundingClientRect();
            if (a === document.body || a === document.documentElement) {
                c = { left: 0, top: 0, right: width, bottom: height };
            }
            if (/auto|scroll/.test(overflow)) {
                box.left = Math.max(box.left, c.left); box.top = Math.max(box.top, c.top);
                box.right = Math.min(box.right, c.right); box.bottom = Math.min(box.bottom, c.bottom);
            } else if (!box.cut && (box.left < c.left - 0.5 || box.top < c.top - 0.5 ||
                       box.right > c.right + 0.5 || box.bottom > c.bottom + 0.5)) {
                box.cut = a;
            }
        }
        return box.right - box.left >= 1 && box.bottom - box.top >= 1 ? box : null;
    };
    var all = document.querySelectorAll('button, input, select, textarea, a[href], .player .time, .player label');
    var controls = [];
    for (var i = 0; i < all.length; i++) {
        var e = all[i];
        if (!shown(e)) { continue; }
        var box = boxOf(e);
        if (!box) { continue; }
        if (box.left < -0.5 || box.top < -0.5 || box.right > width + 0.5 || box.bottom > height + 0.5) {
            problems.push(describe(e) + ' lies outside the window');
        } else if (box.cut) {
            problems.push(describe(e) + ' is cut by ' + describe(box.cut));
        }
        controls.push({ element: e, box: box });
    }
    for (var m = 0; m < controls.length; m++) {
        for (var n = m + 1; n < controls.length; n++) {
            var p = controls[m], q = controls[n];
            if (p.element.contains(q.element) || q.element.contains(p.element)) { continue; }
            var across = Math.min(p.box.right, q.box.right) - Math.max(p.box.left, q.box.left);
            var down = Math.min(p.box.bottom, q.box.bottom) - Math.max(p.box.top, q.box.top);
            // Joined button groups share their one-pixel border.
            if (across > 1.5 && down > 1.5) {
                problems.push(describe(p.element) + ' overlaps ' + describe(q.element));
            }
        }
    }
    var reader = document.getElementById('view-reader');
    if (reader && !reader.hidden) {
        var bar = document.querySelector('.player').getBoundingClientRect();
        if (bar.top < 0 || bar.bottom > height + 0.5 || bar.left < -0.5 || bar.right > width + 0.5) {
            problems.push('the player bar is not inside the window: ' + [bar.left, bar.top, bar.right, bar.bottom]);
        }
        var pane = document.getElementById('sentence-pane').getBoundingClientRect();
        if (pane.height < height / 2) {
            problems.push('the sentence pane is ' + Math.round(pane.height) + ' of ' + height + ' px high');
        }
    }
    return JSON.stringify(problems);
})();
)JS";

// Every widget of the dialog that its parent cuts, or that is narrower than its text.
QStringList clippedWidgets(QWidget* dialog)
{
    // One line for each fault found; a dialog that fits gives an empty list.
    QStringList problems;
    // findChildren walks every descendant, and each one is measured against its own parent.
    // Separate windows and widgets hidden within the dialog are skipped.
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (widget->isWindow() || !widget->isVisibleTo(dialog))
            continue;
        // Widgets without an object name are reported by their class name.
        const QString name = widget->objectName().isEmpty()
                                 ? QString::fromLatin1(widget->metaObject()->className())
                                 : widget->objectName();
        // Geometry is in the parent's coordinates, so a child that is not contained in the
        // parent's rectangle sticks out. In a 300×40 parent, a 100×20 child at 250,0 reaches x 349
        // and is reported.
        const QRect room(QPoint(0, 0), widget->parentWidget()->size());
        if (!room.contains(widget->geometry()))
            problems << QStringLiteral("%1 at %2,%3 %4×%5 leaves its parent (%6×%7)")
                            .arg(name)
                            .arg(widget->x())
                            .arg(widget->y())
                            .arg(widget->width())
                            .arg(widget->height())
                            .arg(room.width())
                            .arg(room.height());
        // Only labels, buttons and combo boxes are judged for the room their text needs.
        const bool showsText = qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
                               qobject_cast<QComboBox*>(widget);
        const QSize wanted = widget->sizeHint();
        // Width is held to the full size hint but height only to the minimum size hint. For
        // example, a button 80 wide whose hint is 96 is reported.
        if (showsText &&
            (widget->width() < wanted.width() || widget->height() < widget->minimumSizeHint().height()))
            problems << QStringLiteral("%1 is %2×%3 but needs %4×%5")
                            .arg(name)
                            .arg(widget->width())
                            .arg(widget->height())
                            .arg(wanted.width())
                            .arg(widget->minimumSizeHint().height());
    }
    return problems;
}
} // namespace

// The program at the window sizes learners use: nothing overlaps, nothing is cut, the player bar
// stays in the window and the preferences dialog shows all of its content.
class LayoutTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyViewFits_data();
    void everyViewFits();

private:
    QVariant js(const QString& script) { return frame()->evaluateJavaScript(script); }
    QWebFrame* frame() { return m_window->webView()->page()->mainFrame(); }
    // True when the main frame's URL path ends with path, such as "/local/local.html".
    bool onPage(const char* path) { return frame()->url().path().endsWith(QLatin1String(path)); }
    void resizeWindow(const QSize& size);
    // Moves through the views in the learner's order, so each view relies on the state left by the
    // one before it.
    void showView(const QString& view);
    void openArticle();
    void checkDialog(QDialog* dialog, const QString& fileName);

    ServiceProcess m_service;
    std::unique_ptr<MainWindow> m_window;
    // The view last brought up. It is empty at the start, so the first row always does the work.
    QString m_view;
};

void LayoutTest::initTestCase()
{
    QString error;
    QVERIFY2(m_service.start(&error), qPrintable(error));
    m_service.pointProgramHere();
    // Creates the folder for the screenshots saved by every row.
    QDir().mkpath(QStringLiteral(MIRAVELA_SCREENSHOT_DIR));
    m_window = std::make_unique<MainWindow>();
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("document.querySelectorAll('#channel-grid .card').length")).toInt() >= 3, 15000);

    // The local library shows a downloaded article.
    openArticle();
    // The three files share this base path, and the wait ends only when all of them exist.
    const QString base = dataDirectory() + js(QStringLiteral("MiravelaReader.state.article.uuid")).toString();
    js(QStringLiteral("document.getElementById('download-button').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(base + QStringLiteral(".zip")) &&
                                 QFile::exists(base + QStringLiteral(".rar")) &&
                                 QFile::exists(base + QStringLiteral(".bin")),
                             20000);
}

void LayoutTest::cleanupTestCase()
{
    m_window.reset();
    m_service.stop();
}

void LayoutTest::openArticle()
{
    // Goes back to the channels first, so this works from whatever view is open.
    js(QStringLiteral(
        "MiravelaIndex.show('channels'); document.querySelector('#channel-grid .card').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("document.querySelectorAll('#article-list .article').length")).toInt() > 0, 10000);
    js(QStringLiteral("document.querySelector('#article-list .article-open').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("document.querySelectorAll('#sentences .sentence').length")).toInt() > 2, 10000);
}

void LayoutTest::resizeWindow(const QSize& size)
{
    // showNormal comes first, so a maximized window does not keep its old size.
    m_window->showNormal();
    m_window->resize(size);
    QTRY_COMPARE(m_window->size(), size);
    // The page's innerWidth must follow too, or the layout script would measure the old width.
    QTRY_COMPARE(js(QStringLiteral("window.innerWidth")).toInt(), size.width());
}

// Brings the program to view, passing through the steps a learner takes; staying in a view
// across window sizes keeps its state.
void LayoutTest::showView(const QString& view)
{
    // Rows of one view at successive sizes only resize and keep the view's state.
    if (view == m_view)
        return;
    m_view = view;
    if (view == QLatin1String("start")) {
        js(QStringLiteral("MiravelaIndex.show('channels');"));
    } else if (view == QLatin1String("read")) {
        openArticle();
        // The reader must have finished loading and be playing before it is measured.
        QTRY_VERIFY_WITH_TIMEOUT(
            js(QStringLiteral("!MiravelaReader.state.loading && MiravelaReader.state.playing")).toBool(),
            20000);
    } else if (view == QLatin1String("options")) {
        // The reader with "更多" open, where the window is narrow enough to fold the options.
        js(QStringLiteral("document.getElementById('more-button').click();"));
    } else if (view == QLatin1String("dictation")) {
        // Dictation rows come right after the options rows, which clicked the more button; a
        // bubbling mousedown on the body is dispatched before the mode changes.
        js(QStringLiteral("document.body.dispatchEvent(new MouseEvent('mousedown', {bubbles: true}));"));
        // A checked answer with mistakes shows the longest result.
        js(QStringLiteral("MiravelaReader.setMode('dictation'); MiravelaReader.jumpTo(0);"
                          "document.getElementById('dictation-input').value ="
                          "  'dónde esta el mercao que buscamos ayer por la tarde';"
                          "document.getElementById('dictation-check').click();"));
        // The check must have drawn its verdict, the longest result, before the page is measured.
        QTRY_VERIFY(js(QStringLiteral("!!document.querySelector('#dictation-result .verdict')")).toBool());
    } else if (view == QLatin1String("fillword")) {
        js(QStringLiteral("MiravelaReader.setMode('fillword'); MiravelaReader.jumpTo(0);"));
        // The player must reach the end of sentence 0 so that the gaps are on screen.
        QTRY_VERIFY_WITH_TIMEOUT(
            js(QStringLiteral("document.querySelectorAll('.sentence .gap').length")).toInt() > 0, 20000);
    } else if (view == QLatin1String("video")) {
        // Read mode comes first; the wait needs the body's video class, so the fixed uuid must
        // open an article that sets it.
        js(QStringLiteral("MiravelaReader.setMode('read');"
                          "MiravelaIndex.openArticle({uuid: 'e71d4a96-3b8c-4f2e-a0d7-9c5b2e8f1d04'});"));
        QTRY_VERIFY_WITH_TIMEOUT(
            js(QStringLiteral("document.body.classList.contains('video') &&"
                              "document.querySelectorAll('#sentences .sentence').length > 2"))
                .toBool(),
            10000);
    } else if (view == QLatin1String("library")) {
        js(QStringLiteral("MiravelaReader.setMode('read'); document.getElementById('goto-local').click();"));
        // The library is a separate page; the wait is for its URL, then for its script and its
        // rows.
        QTRY_VERIFY_WITH_TIMEOUT(onPage("/local/local.html"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            js(QStringLiteral("typeof MiravelaLocal === 'object' &&"
                              "document.querySelectorAll('#library .article').length > 0"))
                .toBool(),
            10000);
        // Shows the library list on the loaded page.
        js(QStringLiteral("document.getElementById('show-library').click();"));
    }
}

void LayoutTest::checkDialog(QDialog* dialog, const QString& fileName)
{
    // The dialog is shown over the window; the short wait lets pending events settle before it is
    // grabbed and measured.
    m_window->showCentered(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QTest::qWait(50);
    dialog->grab().save(fileName);
    const QStringList problems = clippedWidgets(dialog);
    // The dialog is rejected before the verdict, because a failing QVERIFY2 returns at once and
    // would leave it open.
    dialog->reject();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void LayoutTest::everyViewFits_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QSize>("size");
    // Four sizes times eight views make 32 rows, named like "read 1024x640".
    const QList<QSize> sizes{{760, 480}, {1024, 640}, {1366, 800}, {1920, 1080}};
    // Views form the outer loop, so all rows of one view come together and showView steps through
    // the views in this order.
    for (const char* view :
         {"start", "read", "options", "dictation", "fillword", "video", "library", "preferences"}) {
        for (const QSize& size : sizes) {
            QTest::addRow("%s %dx%d", view, size.width(), size.height()) << QString::fromLatin1(view) << size;
        }
    }
}

void LayoutTest::everyViewFits()
{
    QFETCH(QString, view);
    QFETCH(QSize, size);
    resizeWindow(size);
    // For example, the screenshot folder followed by "/layout-read-1024x640".
    const QString name = QStringLiteral(MIRAVELA_SCREENSHOT_DIR "/layout-%1-%2x%3")
                             .arg(view)
                             .arg(size.width())
                             .arg(size.height());
    if (view == QLatin1String("preferences")) {
        checkDialog(m_window->setDialog(), name + QStringLiteral(".png"));
        // A failure inside checkDialog only returns from checkDialog, so the row stops here before
        // the large-font pass.
        if (QTest::currentTestFailed())
            return;
        // The same dialog in a program started with a large font.
        const QFont normal = QApplication::font();
        QFont large = normal;
        // Half again as large: the program's 9 pt start font becomes 13.5 pt.
        large.setPointSizeF(normal.pointSizeF() * 1.5);
        QApplication::setFont(large);
        {
            // Built after the font change so it lays out with the large font, and destroyed at the
            // end of the block, before the font is restored.
            SetDialog largeDialog;
            checkDialog(&largeDialog, name + QStringLiteral("-large-font.png"));
        }
        // The normal font is restored so that later rows are measured with it.
        QApplication::setFont(normal);
        return;
    }
    showView(view);
    // Pending events are handled so the grab and the script see the new size and view.
    QCoreApplication::processEvents();
    m_window->grab().save(name + QStringLiteral(".png"));
    // The script returns its fault list as a JSON string, which is parsed here.
    const QJsonDocument problems =
        QJsonDocument::fromJson(js(QString::fromLatin1(kPageLayoutProblems)).toString().toUtf8());
    // An empty or malformed result parses to something that is not an array.
    QVERIFY2(problems.isArray(), "the layout check did not run");
    QStringList lines;
    for (const QJsonValue& line : problems.array())
        lines << line.toString();
    QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    installLogging(QStringLiteral("tst_layout"));
    // As the program starts: widget windows without GL.
    useRasterWidgetWindows();
    QApplication application(argc, argv);
    // The font the program itself starts with.
    QFont font;
    // The family and size give the baseline that the large-font check multiplies by 1.5.
    font.setFamily(QStringLiteral("Microsoft Yahei, 宋体"));
    font.setPointSize(9);
    QApplication::setFont(font);
    LayoutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_layout.moc"
