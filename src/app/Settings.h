#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

namespace SettingsKeys {
inline const QString FontLevel = QStringLiteral("FontLevel");
inline const QString Theme = QStringLiteral("Theme");
inline const QString TextAlign = QStringLiteral("TextAlign");
inline const QString FontFamily = QStringLiteral("FontFamily");
inline const QString ExplainState = QStringLiteral("ExplainState");
inline const QString ExplainTipState = QStringLiteral("ExplainTipState");
inline const QString TranslationState = QStringLiteral("TranslationState");
inline const QString PlayRepeatTimes = QStringLiteral("PlayRepeatTimes");
inline const QString ProxyHost = QStringLiteral("ProxyHost");
inline const QString ProxyPort = QStringLiteral("ProxyPort");
inline const QString ProxyUser = QStringLiteral("ProxyUser");
inline const QString ProxyPassword = QStringLiteral("ProxyPassword");
inline const QString MainWindowRect = QStringLiteral("MainWindow_Rect");
inline const QString MainWindowIsMax = QStringLiteral("MainWindow_isMax");
inline const QString ComponentRect = QStringLiteral("Component_Rect");
inline const QString StorePrefix = QStringLiteral("storePrefix");
} // namespace SettingsKeys

// The eight reading preferences, in the order the settings file, the dialog and the
// bridge list them.
struct Preferences
{
    QString fontLevel;
    QString theme;
    QString textAlign;
    QString fontFamily;
    QString explainState;
    QString explainTipState;
    QString translationState;
    QString playRepeatTimes;

    static Preferences defaults();
    static const QStringList& keys();
    QStringList values() const;
    static Preferences fromValues(const QStringList& values);
    bool operator==(const Preferences& other) const { return values() == other.values(); }
};

struct ProxySettings
{
    QString host;
    QString port;
    QString user;
    QString password;

    bool isEmpty() const { return host.isEmpty() && port.isEmpty() && user.isEmpty() && password.isEmpty(); }
};

// dataDirectory() + "settings.ini"
QString settingsFilePath();

// A fresh settings object on the settings file; it writes pending changes when it goes.
std::unique_ptr<QSettings> openSettings();

// Reads the eight preferences as they stand (a missing key reads as empty text).
Preferences readPreferences(QSettings& settings);

// Reads the eight preferences; every empty one is replaced by its default, which is also
// written back under its key.
Preferences readPreferencesWithDefaults(QSettings& settings);

void writePreferences(QSettings& settings, const Preferences& preferences);

ProxySettings readProxy(QSettings& settings);
void writeProxy(QSettings& settings, const ProxySettings& proxy);
