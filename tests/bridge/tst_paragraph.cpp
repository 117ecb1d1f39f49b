/*
 * Tests the frameless desktop window Paragraph, and the WebApi slots that serve it, without
 * loading real pages. Each RecordingFrame registered with PageFrames collects in snippets the
 * script the bridge sends it, so a test can compare the exact calls each page would receive. init
 * empties the data directory, where settings such as the stored window rectangle live, and clears
 * the three recorders. cleanup unregisters all three frames, so a test that registers only some of
 * them never reaches frames left from an earlier test.
 */
#include "app/LogHandler.h"
#include "app/Settings.h"
#include "bridge/PageFrames.h"
#include "bridge/Paragraph.h"
#include "bridge/WebApi.h"
#include "support/RecordingFrame.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWebView>
#include <QtTest>

// The desktop window and the bridge slots that serve it.
class ParagraphTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void defaultRectangle_data();
    void defaultRectangle();
    void windowIsFramelessOnTopAndRestoresItsPlace();
    void dragMovesAndSavesThePlace();
    void dragOnlyFromTheParagraphPage();
    void desktopStateShowsAndHides_data();
    void desktopStateShowsAndHides();
    void buttonsReachTheMediaPage_data();
    void buttonsReachTheMediaPage();
    void textsReachTheParagraphPage_data();
    void textsReachTheParagraphPage();
    void relaysToTheMainPage();

private:
    RecordingFrame m_main;
    RecordingFrame m_data;
    RecordingFrame m_paragraph;
};

void ParagraphTest::init()
{
    // Without this, a rectangle saved by one test would be restored by the next;
    // dragOnlyFromTheParagraphPage expects no stored rectangle.
    TestEnvironment::clearDataDirectory();
    // Assigning a new RecordingFrame drops the snippets recorded by the previous test.
    m_main = RecordingFrame();
    m_data = RecordingFrame();
    m_paragraph = RecordingFrame();
}

void ParagraphTest::cleanup()
{
    PageFrames::setMainFrame(nullptr);
    PageFrames::setDataFrame(nullptr);
    PageFrames::setParagraphFrame(nullptr);
}

// The rows expect an 800×500 rectangle centred horizontally, with the half pixel dropped for odd
// widths ((1365 − 800) / 2 = 282.5 → 282). Its top sits 200 pixels above the bottom of the
// available area (1040 − 200 = 840, 730 − 200 = 530).
void ParagraphTest::defaultRectangle_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QRect>("rectangle");
    QTest::newRow("1920x1040") << QSize(1920, 1040) << QRect(560, 840, 800, 500);
    QTest::newRow("odd width") << QSize(1365, 730) << QRect(282, 530, 800, 500);
}

void ParagraphTest::defaultRectangle()
{
    QFETCH(QSize, available);
    QFETCH(QRect, rectangle);
    QCOMPARE(Paragraph::defaultRect(available), rectangle);
}

void ParagraphTest::windowIsFramelessOnTopAndRestoresItsPlace()
{
    {
        // Kept in its own scope with nothing stored yet, so this window shows the defaults and is
        // destroyed before a rectangle is saved.
        Paragraph window;
        QCOMPARE(window.objectName(), QStringLiteral("paragraph"));
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(!window.isVisible());
        QCOMPARE(window.size(), QSize(800, 500));
        QCOMPARE(window.bridge()->parent(), window.view());
    }
    // Stored before the second window is built, because the test expects the constructor to
    // restore the rectangle from settings.
    openSettings()->setValue(SettingsKeys::ComponentRect, QRect(30, 40, 640, 200));
    Paragraph window;
    QCOMPARE(window.geometry(), QRect(30, 40, 640, 200));
}

void ParagraphTest::dragMovesAndSavesThePlace()
{
    Paragraph window;
    window.setGeometry(100, 100, 800, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // "start" from the paragraph window's own bridge puts the window into dragging.
    window.bridge()->setDragState(QStringLiteral("start"));
    QVERIFY(window.isDragging());
    // Without a window manager the window follows the grabbed mouse until release.
    const QPoint from = QCursor::pos();
    // Only the global position matters. It lies 50, 30 past the cursor with the left button held,
    // so the window moves from 100, 100 to 150, 130.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(from + QPoint(50, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QTRY_COMPARE(window.pos(), QPoint(150, 130));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(from + QPoint(50, 30)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &release);
    QVERIFY(!window.isDragging());
    // Releasing the button ends the drag and saves the whole rectangle, size included.
    QCOMPARE(openSettings()->value(SettingsKeys::ComponentRect).toRect(), QRect(150, 130, 800, 500));

    // An "end" state from the page also saves the place, even though no mouse release came in
    // between.
    window.move(200, 210);
    window.bridge()->setDragState(QStringLiteral("end"));
    QCOMPARE(openSettings()->value(SettingsKeys::ComponentRect).toRect().topLeft(), QPoint(200, 210));
}

void ParagraphTest::dragOnlyFromTheParagraphPage()
{
    QWidget host;
    host.setObjectName(QStringLiteral("MainWindow"));
    auto view = new QWebView(&host);
    WebApi bridge(view);
    // This bridge sits under a host named MainWindow, so neither state starts a drag or writes the
    // rectangle.
    bridge.setDragState(QStringLiteral("start"));
    bridge.setDragState(QStringLiteral("end"));
    QVERIFY(!openSettings()->contains(SettingsKeys::ComponentRect));

    Paragraph window;
    // The state is matched case-sensitively, so "Start" starts nothing.
    window.bridge()->setDragState(QStringLiteral("Start"));
    QVERIFY(!window.isDragging());
}

void ParagraphTest::desktopStateShowsAndHides_data()
{
    // Only the exact string "desktopOn" shows the window, while "desktopOff" and "off" both hide
    // it. A longer string that merely begins with "desktopOn", or the same word in capitals, shows
    // nothing.
    QTest::addColumn<bool>("visibleBefore");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("visibleAfter");
    QTest::newRow("on") << false << "desktopOn" << true;
    QTest::newRow("off") << true << "desktopOff" << false;
    QTest::newRow("plain off") << true << "off" << false;
    QTest::newRow("on and off") << false << "desktopOn-off" << false;
    QTest::newRow("other case") << false << "DESKTOPON" << false;
}

void ParagraphTest::desktopStateShowsAndHides()
{
    QFETCH(bool, visibleBefore);
    QFETCH(QString, state);
    QFETCH(bool, visibleAfter);
    Paragraph window;
    window.setVisible(visibleBefore);
    // A bridge with no parent, given the window directly.
    WebApi bridge(nullptr);
    bridge.setParagraphWindow(&window);
    bridge.setDesktopState(state);
    QCOMPARE(window.isVisible(), visibleAfter);

    // Only the main page's bridge knows the window.
    WebApi other(nullptr);
    // No window is attached to this bridge, and the call is only expected to return.
    other.setDesktopState(QStringLiteral("desktopOn"));
}

void ParagraphTest::buttonsReachTheMediaPage_data()
{
    // For "play", the state is the one the desktop button shows: "play" pauses the media page,
    // "pause" resumes it with play(0, true), and "stop" sends nothing. The translation, repeat,
    // mode and desktop rows send their control call whatever the state, and an unknown type sends
    // nothing.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("snippet");
    QTest::newRow("next") << "play"
                          << "next"
                          << "media.next();";
    QTest::newRow("previous") << "play"
                              << "pre"
                              << "media.pre();";
    QTest::newRow("playing pauses") << "play"
                                    << "play"
                                    << "media.pause();";
    QTest::newRow("paused resumes") << "play"
                                    << "pause"
                                    << "media.play(0, true);";
    QTest::newRow("unknown play state") << "play"
                                        << "stop"
                                        << "";
    QTest::newRow("translation") << "translateState"
                                 << "x"
                                 << "media.translateControl();";
    QTest::newRow("repeat") << "repeatState"
                            << ""
                            << "media.repeatControl();";
    QTest::newRow("mode") << "modeState"
                          << ""
                          << "media.modeControl();";
    QTest::newRow("desktop") << "desktopState"
                             << ""
                             << "media.desktopControl()";
    QTest::newRow("unknown") << "volume"
                             << "up"
                             << "";
}

void ParagraphTest::buttonsReachTheMediaPage()
{
    QFETCH(QString, type);
    QFETCH(QString, state);
    QFETCH(QString, snippet);
    PageFrames::setMainFrame(&m_main);
    // The data frame is registered as well, so the empty check below proves the button calls go to
    // the main page only.
    PageFrames::setDataFrame(&m_data);
    WebApi bridge(nullptr);
    bridge.paraSetState(type, state);
    // An empty snippet in a row means the main page must receive no call at all.
    QCOMPARE(m_main.snippets, snippet.isEmpty() ? QStringList() : QStringList{snippet});
    QVERIFY(m_data.snippets.isEmpty());
}

void ParagraphTest::textsReachTheParagraphPage_data()
{
    // Sentence and dictation text goes to setParagraph and emits sentenceTextChanged. The three
    // translation types go to setDictTrans and emit translationTextChanged. Fill-word and choice
    // text is forwarded without a signal, and an unknown type sends nothing. In every case the
    // text arrives unchanged inside single quotes.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("snippet");
    QTest::addColumn<int>("sentenceSignals");
    QTest::addColumn<int>("translationSignals");
    QTest::newRow("sentence") << "sentence"
                              << "paragraph.setParagraph('Hola======');" << 1 << 0;
    QTest::newRow("dictation") << "dictation"
                               << "paragraph.setParagraph('Hola======');" << 1 << 0;
    QTest::newRow("chinese") << "chinese"
                             << "paragraph.setDictTrans('Hola======');" << 0 << 1;
    QTest::newRow("trans") << "trans"
                           << "paragraph.setDictTrans('Hola======');" << 0 << 1;
    QTest::newRow("dictTrans") << "dictTrans"
                               << "paragraph.setDictTrans('Hola======');" << 0 << 1;
    QTest::newRow("fillword") << "fillword"
                              << "paragraph.setFillword('Hola======');" << 0 << 0;
    QTest::newRow("choised") << "choised"
                             << "paragraph.setChoised('Hola======');" << 0 << 0;
    QTest::newRow("unknown") << "title"
                             << "" << 0 << 0;
}

void ParagraphTest::textsReachTheParagraphPage()
{
    QFETCH(QString, type);
    QFETCH(QString, snippet);
    QFETCH(int, sentenceSignals);
    QFETCH(int, translationSignals);
    PageFrames::setParagraphFrame(&m_paragraph);
    WebApi bridge(nullptr);
    // The spies count how often each signal fires, so each row can check that only its own signal
    // is emitted.
    QSignalSpy sentences(&bridge, &WebApi::sentenceTextChanged);
    QSignalSpy translations(&bridge, &WebApi::translationTextChanged);
    bridge.setParagaraph(type, QStringLiteral("Hola======"));
    QCOMPARE(m_paragraph.snippets, snippet.isEmpty() ? QStringList() : QStringList{snippet});
    QCOMPARE(sentences.size(), sentenceSignals);
    QCOMPARE(translations.size(), translationSignals);
}

void ParagraphTest::relaysToTheMainPage()
{
    PageFrames::setMainFrame(&m_main);
    WebApi bridge(nullptr);
    // Both relays reach the main page's article object in call order. queryState("play") adds no
    // call to the main page.
    bridge.setHideDisplayTipIndex(QStringLiteral("3"));
    bridge.paragraphFillwordSuccess();
    bridge.queryState(QStringLiteral("play"));
    QCOMPARE(m_main.snippets,
             (QStringList{"article.setHideDisplayTipIndex('3');", "article.paragraphFillwordSuccess();"}));
}

int main(int argc, char* argv[])
{
    // Logging is installed before the QApplication exists.
    installLogging(QStringLiteral("tst_paragraph"));
    QApplication application(argc, argv);
    ParagraphTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_paragraph.moc"
