/*
 * Widget tests for the preferences dialog and the proxy dialog, both standing alone and as owned
 * by MainWindow. Choices are made through the named combo boxes and line edits, found by object
 * name. The tests then check the widget state, the settings file, the bridge's preferences and the
 * script snippets recorded by registered frames. The settings-related tests compare the settings
 * file's bytes before and after to prove a cancel writes nothing. The proxy tests also watch the
 * web view's loadFinished signal to see a reload after saving.
 */
#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/WebView.h"
#include "bridge/PageFrames.h"
#include "bridge/WebApi.h"
#include "dialogs/ProxyDialog.h"
#include "dialogs/SetDialog.h"
#include "support/RecordingFrame.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {
QComboBox* selector(QWidget* dialog, const char* name)
{
    // findChild returns null when no combo box has that object name, so a renamed widget makes the
    // calling test crash rather than fail.
    return dialog->findChild<QComboBox*>(QString::fromLatin1(name));
}

QByteArray settingsFileContent()
{
    QFile file(settingsFilePath());
    // An unreadable or absent file reads as empty bytes, so a comparison against the content taken
    // earlier still works when no file was ever written.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void typeInto(QWidget* dialog, const char* name, const QString& text)
{
    auto edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    edit->setText(text);
    // setText alone does not emit editingFinished, and the dialogs react to that signal, so it is
    // emitted by hand to act like a user leaving the field.
    emit edit->editingFinished();
}
} // namespace

class DialogsTest : public QObject
{
    Q_OBJECT
private slots:
    // Every test starts from a cleared data directory, so settings written by one test never seed
    // the next.
    void init() { TestEnvironment::clearDataDirectory(); }
    void formCarriesItsNames();
    void startUpSynchronisesSelectors();
    void closeLevelDisablesTipSelector();
    void confirmWritesAllKeysAndPushes();
    void choicesPreviewAndCancelRestores();
    void standardButtonsSpeakChinese();
    void translationAvailability();
    void proxySaveAppliesAndReloads_data();
    void proxySaveAppliesAndReloads();
    void proxyCancelLeavesFileAlone();
};

void DialogsTest::formCarriesItsNames()
{
    SetDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("偏好设置"));
    QCOMPARE(dialog.size(), QSize(440, 350));
    QVERIFY(dialog.isModal());
    QCOMPARE(selector(&dialog, "theme")->itemText(7), QStringLiteral("复古羊皮纸"));
    QCOMPARE(selector(&dialog, "fontFamily")->count(), 9);
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("okBtn"))->text(), QStringLiteral("确定"));

    ProxyDialog proxy;
    QCOMPARE(proxy.windowTitle(), QStringLiteral("代理设置"));
    QCOMPARE(proxy.findChild<QPushButton*>(QStringLiteral("ok"))->text(), QStringLiteral("保存"));
    QVERIFY(proxy.findChild<QLineEdit*>(QStringLiteral("password")));
}

void DialogsTest::startUpSynchronisesSelectors()
{
    {
        auto settings = openSettings();
        // The inner scope ends the settings handle before MainWindow is built, so the window reads
        // what was just written. The values run size, theme, align, font, explain level, tip,
        // translation, repeat count.
        writePreferences(*settings, Preferences::fromValues({"Large", "Fresh", "left", "Verdana", "close",
                                                             "explain", "off", "5"}));
    }
    MainWindow window;
    SetDialog* dialog = window.setDialog();
    // The stored values map to indexes: Large is 2, Fresh is 4, left is 1, close is 0, off is 2,
    // and "5" is 2. Because the level is close, the tip selector is disabled.
    QCOMPARE(selector(dialog, "fontsize")->currentIndex(), 2);
    QCOMPARE(selector(dialog, "theme")->currentIndex(), 4);
    QCOMPARE(selector(dialog, "textAlign")->currentIndex(), 1);
    QCOMPARE(selector(dialog, "fontFamily")->currentText(), QStringLiteral("Verdana"));
    QCOMPARE(selector(dialog, "translationState")->currentIndex(), 2);
    QCOMPARE(selector(dialog, "explainState")->currentIndex(), 0);
    QVERIFY(!selector(dialog, "explainTipState")->isEnabled());
    QCOMPARE(selector(dialog, "playRepeatTimes")->currentIndex(), 2);
    // After start-up synchronisation, the dialog's pending preferences must match what the window
    // loaded, or a later cancel would restore the wrong values.
    QCOMPARE(dialog->pending(), window.preferences());
}

void DialogsTest::closeLevelDisablesTipSelector()
{
    SetDialog dialog;
    QComboBox* level = selector(&dialog, "explainState");
    QComboBox* tip = selector(&dialog, "explainTipState");
    // Index 2 is "middle" and index 0 is "close"; the tip selector is disabled only at close and
    // comes back for any other level, such as index 3.
    level->setCurrentIndex(2);
    QVERIFY(tip->isEnabled());
    QCOMPARE(dialog.pending().explainState, QStringLiteral("middle"));
    level->setCurrentIndex(0);
    QVERIFY(!tip->isEnabled());
    QCOMPARE(dialog.pending().explainState, QStringLiteral("close"));
    level->setCurrentIndex(3);
    QVERIFY(tip->isEnabled());
}

void DialogsTest::confirmWritesAllKeysAndPushes()
{
    RecordingFrame main;
    RecordingFrame paragraph;
    PageFrames::setMainFrame(&main);
    PageFrames::setParagraphFrame(&paragraph);
    WebApi bridge(nullptr);
    SetDialog dialog;
    dialog.setBridge(&bridge);
    // The dialog is shown before the choices are made, because a hidden dialog sends no preview,
    // as the cancel test shows.
    dialog.show();

    selector(&dialog, "fontsize")->setCurrentIndex(4);
    selector(&dialog, "theme")->setCurrentIndex(7);
    selector(&dialog, "textAlign")->setCurrentIndex(1);
    selector(&dialog, "fontFamily")->setCurrentText(QStringLiteral("Gabriola"));
    selector(&dialog, "explainState")->setCurrentIndex(1);
    selector(&dialog, "explainTipState")->setCurrentIndex(1);
    selector(&dialog, "translationState")->setCurrentIndex(1);
    selector(&dialog, "playRepeatTimes")->setCurrentIndex(2);
    // Index 4 gives Largest, 7 Parchment, 1 left, 1 primary, 1 explain, 1 tap and 2 "5". The same
    // eight values must reach both the settings file and the bridge.
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("okBtn")), Qt::LeftButton);

    const Preferences expected = Preferences::fromValues(
        {"Largest", "Parchment", "left", "Gabriola", "primary", "explain", "tap", "5"});
    QCOMPARE(readPreferences(*openSettings()), expected);
    QCOMPARE(bridge.preferences(), expected);
    // Every choice showed in the pages at once; the confirmation pushes the final values.
    QCOMPARE(main.snippets.size(), 9);
    QCOMPARE(
        main.snippets.last(),
        QStringLiteral("setSet('Largest', 'Parchment', 'tap', 'primary', 'explain', 'Gabriola', 'left');"));
    // The paragraph frame receives the tip choice on its own, separate from the setSet call the
    // main frame gets.
    QCOMPARE(paragraph.snippets.last(), QStringLiteral("paragraph.saveState('explainTipState', 'explain');"));
    QVERIFY(!dialog.isVisible());

    // Confirming again without changes still pushes.
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("okBtn")), Qt::LeftButton);
    // One more snippet confirms that OK pushes the values again even when nothing differs from
    // what is stored.
    QCOMPARE(main.snippets.size(), 10);
    PageFrames::setMainFrame(nullptr);
    PageFrames::setParagraphFrame(nullptr);
}

void DialogsTest::choicesPreviewAndCancelRestores()
{
    RecordingFrame main;
    PageFrames::setMainFrame(&main);
    // Defaults are loaded first, and the file bytes are captured only after that, so the
    // comparison after cancel covers the dialog alone.
    readPreferencesWithDefaults(*openSettings());
    const QByteArray before = settingsFileContent();
    WebApi bridge(nullptr);
    SetDialog dialog;
    dialog.setBridge(&bridge);

    // Choices made while the dialog is hidden (the start-up synchronisation) show nothing yet.
    selector(&dialog, "textAlign")->setCurrentIndex(1);
    // Setting the index and then putting it back leaves the pending values at their defaults,
    // which the cancel checks below rely on.
    selector(&dialog, "textAlign")->setCurrentIndex(0);
    QVERIFY(main.snippets.isEmpty());

    dialog.show();
    selector(&dialog, "theme")->setCurrentIndex(1);
    // Theme index 1 is Night; the other six values are the defaults, which is the same setSet the
    // pages get when nothing has changed.
    QCOMPARE(main.snippets,
             QStringList{"setSet('Medium', 'Night', 'on', 'close', 'highlight', 'Arial', 'justify');"});
    selector(&dialog, "textAlign")->setCurrentIndex(1);
    QCOMPARE(main.snippets.last(),
             QStringLiteral("setSet('Medium', 'Night', 'on', 'close', 'highlight', 'Arial', 'left');"));

    // Cancel puts the pages and the selectors back and writes nothing.
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cancelBtn")), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(settingsFileContent(), before);
    QCOMPARE(main.snippets.last(),
             QStringLiteral("setSet('Medium', 'Normal', 'on', 'close', 'highlight', 'Arial', 'justify');"));
    // Cancel resets the selectors to the last confirmed values as well as sending the saved setSet
    // back to the page.
    QCOMPARE(selector(&dialog, "theme")->currentIndex(), 0);
    QCOMPARE(selector(&dialog, "textAlign")->currentIndex(), 0);
    QCOMPARE(dialog.pending(), Preferences::defaults());

    // Closing without a change sends nothing; a confirmed choice stays after the next cancel.
    main.snippets.clear();
    dialog.show();
    // reject is the same path as the Cancel button; with nothing changed since showing, no
    // restoring setSet is sent.
    dialog.reject();
    QVERIFY(main.snippets.isEmpty());
    dialog.show();
    selector(&dialog, "theme")->setCurrentIndex(2);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("okBtn")), Qt::LeftButton);
    // Theme index 2 is stored as Sepia once OK is clicked.
    QCOMPARE(openSettings()->value(SettingsKeys::Theme).toString(), QStringLiteral("Sepia"));
    dialog.show();
    dialog.reject();
    // Cancel restores to the last confirmed choice, not to the defaults, so the selector stays on
    // Sepia.
    QCOMPARE(selector(&dialog, "theme")->currentIndex(), 2);
    PageFrames::setMainFrame(nullptr);
}

void DialogsTest::standardButtonsSpeakChinese()
{
    // Building the main window is what the test relies on for the standard buttons to carry
    // Chinese text; the message box is created after it.
    MainWindow window;
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    // Yes and No may carry an & mnemonic and text after the first character, so only the first
    // character left after removing & is compared.
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')).left(1), QStringLiteral("是"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')).left(1), QStringLiteral("否"));
}

void DialogsTest::translationAvailability()
{
    MainWindow window;
    QComboBox* translation = selector(window.setDialog(), "translationState");
    // Only the exact lowercase "true" enables the selector; "TRUE" is treated like "false".
    window.setTranslationAvailable(QStringLiteral("false"));
    QVERIFY(!translation->isEnabled());
    window.setTranslationAvailable(QStringLiteral("TRUE"));
    QVERIFY(!translation->isEnabled());
    window.setTranslationAvailable(QStringLiteral("true"));
    QVERIFY(translation->isEnabled());
}

void DialogsTest::proxySaveAppliesAndReloads_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("type");
    // An empty host means no proxy; any host gives an HTTP proxy.
    QTest::newRow("all empty") << QStringList{"", "", "", ""} << int(QNetworkProxy::NoProxy);
    QTest::newRow("host only") << QStringList{"proxy.lan", "", "", ""} << int(QNetworkProxy::HttpProxy);
    // The port text is stored exactly as typed, yet the applied proxy port is 0 in every row,
    // including this one.
    QTest::newRow("port typed as words")
        << QStringList{"proxy.lan", "eighty", "ana", "clave"} << int(QNetworkProxy::HttpProxy);
}

void DialogsTest::proxySaveAppliesAndReloads()
{
    QFETCH(QStringList, texts);
    QFETCH(int, type);
    MainWindow window;
    QSignalSpy loads(window.webView(), &QWebView::loadFinished);
    // Waiting for the first load and then clearing the spy means the count checked later measures
    // only the reload that saving triggers.
    QTRY_VERIFY(!loads.isEmpty());
    loads.clear();

    ProxyDialog* dialog = window.proxyDialog();
    // The menu action is what shows the dialog; the test checks that it became visible before
    // typing.
    window.on_action_Proxy_triggered();
    QVERIFY(dialog->isVisible());
    typeInto(dialog, "host", texts[0]);
    typeInto(dialog, "port", texts[1]);
    typeInto(dialog, "user", texts[2]);
    typeInto(dialog, "password", texts[3]);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);

    QVERIFY(!dialog->isVisible());
    QCOMPARE(int(QNetworkProxy::applicationProxy().type()), type);
    QCOMPARE(int(QNetworkProxy::applicationProxy().port()), 0);
    const ProxySettings stored = readProxy(*openSettings());
    QCOMPARE((QStringList{stored.host, stored.port, stored.user, stored.password}), texts);
    // Exactly one reload follows a save, whatever the proxy type.
    QTRY_COMPARE(loads.size(), 1);
    // The application proxy is process-wide, so it is reset so later rows and tests do not run
    // behind the one just saved.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void DialogsTest::proxyCancelLeavesFileAlone()
{
    MainWindow window;
    const QByteArray before = settingsFileContent();
    ProxyDialog* dialog = window.proxyDialog();
    dialog->show();
    typeInto(dialog, "host", QStringLiteral("proxy.lan"));
    // The Cancel button is named "cancel" in this dialog, unlike "cancelBtn" in the preferences
    // dialog.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
    QCOMPARE(settingsFileContent(), before);
    // The typed value is kept for a later save.
    QCOMPARE(dialog->fields().host, QStringLiteral("proxy.lan"));
}

int main(int argc, char* argv[])
{
    installLogging(QStringLiteral("tst_dialogs"));
    // Widgets and message boxes need a full QApplication; logging is installed before it, as in
    // the bridge tests.
    QApplication application(argc, argv);
    DialogsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogs.moc"
