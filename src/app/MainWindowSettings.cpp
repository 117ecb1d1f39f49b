// MainWindow's part of the settings file: preferences and proxy at start, window geometry at
// exit, and the translation state the page chooses.
#include "app/MainWindow.h"
#include "bridge/WebApi.h"

#include "dialogs/ProxyDialog.h"
#include "dialogs/SetDialog.h"

#include <QRect>

namespace {
const QRect defaultWindowRect(100, 100, 920, 675);
}

void MainWindow::loadSettings(bool showWindow)
{
    auto settings = openSettings();
    m_preferences = readPreferencesWithDefaults(*settings);
    m_proxy = readProxy(*settings);
    setGeometry(settings->value(SettingsKeys::MainWindowRect, defaultWindowRect).toRect());
    if (!showWindow)
        return;
    if (settings->value(SettingsKeys::MainWindowIsMax, false).toBool())
        showMaximized();
    else
        showNormal();
}

void MainWindow::storeWindowGeometry()
{
    auto settings = openSettings();
    if (isMaximized()) {
        // The normal rectangle of an earlier run stays, so un-maximising next time restores it.
        settings->setValue(SettingsKeys::MainWindowIsMax, true);
    } else if (!isMinimized()) {
        settings->setValue(SettingsKeys::MainWindowIsMax, false);
        settings->setValue(SettingsKeys::MainWindowRect, geometry());
    } else {
        settings->setValue(SettingsKeys::MainWindowIsMax, false);
    }
}

void MainWindow::setTranslationState(const QString& state)
{
    m_preferences.translationState = state;
    m_setDialog->selectTranslationState(state);
    openSettings()->setValue(SettingsKeys::TranslationState, state);
    // The bridge pushes its copy into every page that loads (the local library, back online); an
    // older value there would undo the learner's choice on the next page.
    if (m_bridge) {
        Preferences pushed = m_bridge->preferences();
        pushed.translationState = state;
        m_bridge->setPreferences(pushed);
    }
}

void MainWindow::syncPreferencesDialog()
{
    m_setDialog->selectLayoutPreferences(m_preferences);
}

void MainWindow::syncProxyDialog()
{
    m_proxyDialog->setFields(m_proxy);
}
