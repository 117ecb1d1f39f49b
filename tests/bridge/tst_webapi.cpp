/*
 * Exercises WebApi's frame slots against three RecordingFrame objects registered as the main, data
 * and paragraph frames. Each test checks which script snippets each frame received, and in what
 * order. The data frame is given canned results per snippet, which play the stored values the
 * bridge reads back and then pushes to the main frame. init and cleanup re-register fresh frames
 * and reset the library-ready flag around every test, because PageFrames holds them globally.
 * Separate tests cover hostile stored text, slots that would open windows, and frames that are not
 * registered.
 */
#include "app/LogHandler.h"
#include "bridge/PageFrames.h"
#include "bridge/WebApi.h"
#include "support/RecordingFrame.h"

#include <QApplication>
#include <QMessageBox>
#include <QtTest>

// The bridge's frame slots against recording frames: what each slot sends where.
class WebApiTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void setSetSendsPageOrderAndParagraphTip();
    void pageLoadedIndexCopiesDownloadState();
    void pageLoadedParagraphSendsLanguageOnly();
    void pageLoadedOtherPushesStoredState_data();
    void pageLoadedOtherPushesStoredState();
    void hostileStoredValuesStayInsideQuotes();
    void windowSlotsWithoutMainWindowDoNothing();
    void missingFramesAreHarmless();

private:
    // Members rather than locals, so their addresses stay valid while they are registered in
    // PageFrames across the init/test/cleanup sequence.
    RecordingFrame m_main;
    RecordingFrame m_data;
    RecordingFrame m_paragraph;
};

void WebApiTest::init()
{
    // Reassigning clears the snippets and canned results left over from the previous test.
    m_main = RecordingFrame();
    m_data = RecordingFrame();
    m_paragraph = RecordingFrame();
    PageFrames::setMainFrame(&m_main);
    PageFrames::setDataFrame(&m_data);
    PageFrames::setParagraphFrame(&m_paragraph);
    // Starting each test with the flag false is what lets the tests tell whether a given
    // pageLoaded call raised it.
    PageFrames::setLibraryReady(false);
}

void WebApiTest::cleanup()
{
    PageFrames::setMainFrame(nullptr);
    PageFrames::setDataFrame(nullptr);
    PageFrames::setParagraphFrame(nullptr);
}

void WebApiTest::setSetSendsPageOrderAndParagraphTip()
{
    WebApi bridge(nullptr);
    // Arguments go in as size, theme, align, font, explain level, tip, translation and a count.
    // The snippet reorders them to size, theme, translation, level, tip, font, align, and the
    // count never reaches the page.
    bridge.setSet(QStringLiteral("Large"), QStringLiteral("Night"), QStringLiteral("left"),
                  QStringLiteral("Tahoma"), QStringLiteral("middle"), QStringLiteral("explain"),
                  QStringLiteral("tap"), QStringLiteral("4"));
    QCOMPARE(m_main.snippets,
             QStringList{"setSet('Large', 'Night', 'tap', 'middle', 'explain', 'Tahoma', 'left');"});
    QCOMPARE(m_paragraph.snippets, QStringList{"paragraph.saveState('explainTipState', 'explain');"});
    QVERIFY(m_data.snippets.isEmpty());
}

void WebApiTest::pageLoadedIndexCopiesDownloadState()
{
    const QString state = QStringLiteral("{\"42\":\"finished\"}");
    m_data.setResult(QStringLiteral("getData('downloadState');"), state);
    WebApi bridge(nullptr);
    // The index page only gets the download state copied from the data frame to the main frame,
    // and it does not mark the library ready.
    bridge.pageLoaded(QStringLiteral("index"));
    QCOMPARE(m_data.snippets, QStringList{"getData('downloadState');"});
    // Quotes are escaped on the way in, so the page receives the stored text unchanged.
    QCOMPARE(m_main.snippets, QStringList{"setData('downloadState', '{\\\"42\\\":\\\"finished\\\"}');"});
    QVERIFY(m_paragraph.snippets.isEmpty());
    QVERIFY(!PageFrames::libraryReady());
}

void WebApiTest::pageLoadedParagraphSendsLanguageOnly()
{
    WebApi bridge(nullptr);
    bridge.pageLoaded(QStringLiteral("paragraph"));
    QCOMPARE(m_paragraph.snippets, QStringList{"paragraph.setLang('es');"});
    QVERIFY(m_main.snippets.isEmpty());
    QVERIFY(m_data.snippets.isEmpty());
}

void WebApiTest::pageLoadedOtherPushesStoredState_data()
{
    QTest::addColumn<QString>("frameName");
    QTest::addColumn<QString>("storedVolume");
    QTest::addColumn<int>("volume");
    QTest::addColumn<QString>("storedRepeat");
    QTest::addColumn<QString>("repeat");
    QTest::newRow("quoted values") << "online"
                                   << "\"80\"" << 80 << "\"repeatOne\""
                                   << "repeatOne";
    QTest::newRow("plain values") << "local"
                                  << "35" << 35 << "repeatAll"
                                  << "repeatAll";
    // The name is matched case-sensitively, so "Index" takes the general path rather than the
    // index one. "loud" does not parse as a number and ends up as volume 0.
    QTest::newRow("volume not a number") << "Index"
                                         << "loud" << 0 << ""
                                         << "";
}

void WebApiTest::pageLoadedOtherPushesStoredState()
{
    QFETCH(QString, frameName);
    QFETCH(QString, storedVolume);
    QFETCH(int, volume);
    QFETCH(QString, storedRepeat);
    QFETCH(QString, repeat);
    m_data.setResult(QStringLiteral("getData('volume');"), storedVolume);
    // The user info is returned unquoted, and the next test shows it being escaped before it is
    // sent on.
    m_data.setResult(QStringLiteral("getData('userInfo');"), QStringLiteral("{name:user}"));
    m_data.setResult(QStringLiteral("getData('repeatState');"), storedRepeat);
    m_data.setResult(QStringLiteral("getData('mode');"), QStringLiteral("dictation"));

    WebApi bridge(nullptr);
    bridge.setPreferences(Preferences::defaults());
    // Six reads go to the data frame in a fixed order; afterwards the main frame gets the
    // preferences, then each value read back. A quoted volume or repeat state such as "80" loses
    // its quotes, giving 80.
    bridge.pageLoaded(frameName);

    QCOMPARE(m_data.snippets,
             (QStringList{"ListenDb.getDownloadData();", "getData('volume');", "getData('userInfo');",
                          "getData('repeatState');", "getData('mode');", "ListenDb.getArticleData();"}));
    QCOMPARE(m_main.snippets,
             (QStringList{"setSet('Medium', 'Normal', 'on', 'close', 'highlight', 'Arial', 'justify');",
                          QStringLiteral("setData('volume', '%1');").arg(volume),
                          "setData('userInfo', '{name:user}');",
                          QStringLiteral("setData('repeatState', '%1');").arg(repeat),
                          "setData('mode', 'dictation');"}));
    QCOMPARE(bridge.volume(), volume);
    QCOMPARE(bridge.repeatState(), repeat);
    QCOMPARE(bridge.userInfo(), QStringLiteral("{name:user}"));
    QVERIFY(PageFrames::libraryReady());
}

void WebApiTest::hostileStoredValuesStayInsideQuotes()
{
    m_data.setResult(QStringLiteral("getData('userInfo');"),
                     QStringLiteral("x');steal(document.cookie);//\n"));
    WebApi bridge(nullptr);
    bridge.pageLoaded(QStringLiteral("online"));
    // The quote and the newline are escaped, so the stored text stays one literal argument to
    // setData.
    QVERIFY(m_main.snippets.contains(
        QStringLiteral("setData('userInfo', 'x\\');steal(document.cookie);//\\n');")));
    // The stored copy keeps the original text.
    QCOMPARE(bridge.userInfo(), QStringLiteral("x');steal(document.cookie);//\n"));
}

void WebApiTest::windowSlotsWithoutMainWindowDoNothing()
{
    WebApi bridge(nullptr);
    bridge.showInfo(QStringLiteral("hola"));
    bridge.setSetDialog();
    bridge.setHtmlPage(QStringLiteral("<p>x</p>"), QStringLiteral("t"));
    bridge.setPrintAble(true);
    bridge.setTranslationState(QStringLiteral("off"));
    // With no main window passed in, none of these slots should leave a top-level widget visible;
    // the message names the class of any that is.
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY2(!widget->isVisible(), qPrintable(widget->metaObject()->className()));
}

void WebApiTest::missingFramesAreHarmless()
{
    // Unregisters all three frames, so every snippet the bridge sends has nowhere to go.
    cleanup();
    WebApi bridge(nullptr);
    bridge.pageLoaded(QStringLiteral("online"));
    // Calling with "index" after "online" does not clear the ready flag that the online call set.
    bridge.pageLoaded(QStringLiteral("index"));
    QCOMPARE(bridge.volume(), 0);
    // With no data frame, nothing is read back, so the volume stays 0; the ready flag is raised
    // all the same.
    QVERIFY(PageFrames::libraryReady());
}

int main(int argc, char* argv[])
{
    installLogging(QStringLiteral("tst_webapi"));
    // A full QApplication rather than the GUI-less one, since the tests create widgets and inspect
    // top-level windows; logging is installed before it.
    QApplication application(argc, argv);
    WebApiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webapi.moc"
