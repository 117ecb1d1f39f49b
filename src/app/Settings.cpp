/*
 * Reads and writes the reading preferences and the proxy texts in an INI file in the data
 * directory. Preferences travel as an eight-item list: keys gives the key for each position, and
 * values and fromValues convert between the list and the struct, so all three must keep one order.
 * readPreferencesWithDefaults fills empty items position by position from defaults and writes them
 * back.
 */
#include "app/Settings.h"

#include "app/Directories.h"

Preferences Preferences::defaults()
{
    // Listed in field order, so fontLevel defaults to "Medium" and playRepeatTimes to "3".
    return {QStringLiteral("Medium"), QStringLiteral("Normal"), QStringLiteral("justify"),
            QStringLiteral("Arial"),  QStringLiteral("close"),  QStringLiteral("highlight"),
            QStringLiteral("on"),     QStringLiteral("3")};
}

const QStringList& Preferences::keys()
{
    // Built once, on the first call, and shared after that.
    static const QStringList keys{SettingsKeys::FontLevel,        SettingsKeys::Theme,
                                  SettingsKeys::TextAlign,        SettingsKeys::FontFamily,
                                  SettingsKeys::ExplainState,     SettingsKeys::ExplainTipState,
                                  SettingsKeys::TranslationState, SettingsKeys::PlayRepeatTimes};
    return keys;
}

QStringList Preferences::values() const
{
    return {fontLevel,    theme,           textAlign,        fontFamily,
            explainState, explainTipState, translationState, playRepeatTimes};
}

Preferences Preferences::fromValues(const QStringList& values)
{
    Q_ASSERT(values.size() == 8);
    // value(i) yields empty text for a missing index, so a short list in a build without
    // assertions gives empty fields instead of a crash.
    return {values.value(0), values.value(1), values.value(2), values.value(3),
            values.value(4), values.value(5), values.value(6), values.value(7)};
}

QString settingsFilePath()
{
    return dataDirectory() + QStringLiteral("settings.ini");
}

std::unique_ptr<QSettings> openSettings()
{
    // Each call gives a new object; its changes reach the file when it is destroyed.
    return std::make_unique<QSettings>(settingsFilePath(), QSettings::IniFormat);
}

Preferences readPreferences(QSettings& settings)
{
    QStringList values;
    for (const QString& key : Preferences::keys())
        values.append(settings.value(key).toString());
    return Preferences::fromValues(values);
}

Preferences readPreferencesWithDefaults(QSettings& settings)
{
    QStringList values = readPreferences(settings).values();
    const QStringList defaults = Preferences::defaults().values();
    for (int i = 0; i < values.size(); ++i) {
        // Only empty text is replaced: a stored TextAlign of "" becomes "justify", but "left"
        // stays as it is.
        if (values[i].isEmpty()) {
            values[i] = defaults[i];
            // Writing the default back means the key is present in the file from then on.
            settings.setValue(Preferences::keys()[i], values[i]);
        }
    }
    return Preferences::fromValues(values);
}

void writePreferences(QSettings& settings, const Preferences& preferences)
{
    const QStringList values = preferences.values();
    for (int i = 0; i < values.size(); ++i)
        settings.setValue(Preferences::keys()[i], values[i]);
}

ProxySettings readProxy(QSettings& settings)
{
    return {settings.value(SettingsKeys::ProxyHost).toString(),
            settings.value(SettingsKeys::ProxyPort).toString(),
            settings.value(SettingsKeys::ProxyUser).toString(),
            settings.value(SettingsKeys::ProxyPassword).toString()};
}

void writeProxy(QSettings& settings, const ProxySettings& proxy)
{
    settings.setValue(SettingsKeys::ProxyHost, proxy.host);
    settings.setValue(SettingsKeys::ProxyPort, proxy.port);
    settings.setValue(SettingsKeys::ProxyUser, proxy.user);
    settings.setValue(SettingsKeys::ProxyPassword, proxy.password);
}
