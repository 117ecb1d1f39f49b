/*
 * Tests the settings and configuration helpers as plain functions, without a window: preference
 * defaults in the INI file, proxies built from four texts, the mpv option list parser and the API
 * host override. init runs TestEnvironment::clearDataDirectory before each test, and the first
 * test relies on that to find only the defaults in the file.
 */
#include "app/Configuration.h"
#include "app/ProxyConfiguration.h"
#include "app/Settings.h"
#include "support/TestEnvironment.h"

#include <QtTest>

class SettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestEnvironment::clearDataDirectory(); }
    void defaultsAreWrittenOnFirstRead();
    void emptyValuesAreReplacedOthersKept();
    void proxyFromTexts_data();
    void proxyFromTexts();
    void mpvOptionList_data();
    void mpvOptionList();
    void apiHostFromEnvironment();
};

void SettingsTest::defaultsAreWrittenOnFirstRead()
{
    const Preferences preferences = readPreferencesWithDefaults(*openSettings());
    // The eight preference values in their fixed order; reading them also writes them, as the file
    // check below shows.
    QCOMPARE(preferences.values(),
             (QStringList{"Medium", "Normal", "justify", "Arial", "close", "highlight", "on", "3"}));

    QSettings file(settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(file.allKeys().size(), 8);
    QCOMPARE(file.value(QStringLiteral("PlayRepeatTimes")).toString(), QStringLiteral("3"));
    QVERIFY(!file.contains(QStringLiteral("MainWindow_Rect")));
}

void SettingsTest::emptyValuesAreReplacedOthersKept()
{
    {
        auto settings = openSettings();
        settings->setValue(QStringLiteral("Theme"), QString());
        settings->setValue(QStringLiteral("FontLevel"), QStringLiteral("Enormous"));
        settings->setValue(QStringLiteral("ExplainState"), QStringLiteral("senior"));
    }
    const Preferences preferences = readPreferencesWithDefaults(*openSettings());
    // An empty value counts as missing and takes its default; unknown non-empty values such as
    // Enormous are kept.
    QCOMPARE(preferences.theme, QStringLiteral("Normal"));
    QCOMPARE(preferences.fontLevel, QStringLiteral("Enormous"));
    QCOMPARE(preferences.explainState, QStringLiteral("senior"));
    QCOMPARE(openSettings()->value(QStringLiteral("Theme")).toString(), QStringLiteral("Normal"));
}

void SettingsTest::proxyFromTexts_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("all empty") << QStringList{"", "", "", ""} << int(QNetworkProxy::NoProxy) << "" << 0;
    QTest::newRow("host only") << QStringList{"proxy.lan", "", "", ""} << int(QNetworkProxy::HttpProxy)
                               << "proxy.lan" << 0;
    // A port that is not a number becomes 0 while the proxy still stands.
    QTest::newRow("port not a number")
        << QStringList{"p", "80a", "", ""} << int(QNetworkProxy::HttpProxy) << "p" << 0;
    // Only the low 16 bits of the port number are kept: 70000 minus 65536 gives 4464.
    QTest::newRow("port low 16 bits")
        << QStringList{"p", "70000", "", ""} << int(QNetworkProxy::HttpProxy) << "p" << 70000 % 65536;
    // Any non-empty text, even a user with no host, makes an HTTP proxy.
    QTest::newRow("user only") << QStringList{"", "", "me", ""} << int(QNetworkProxy::HttpProxy) << "" << 0;
    QTest::newRow("full") << QStringList{"10.0.0.1", "3128", "me", "pw"} << int(QNetworkProxy::HttpProxy)
                          << "10.0.0.1" << 3128;
}

void SettingsTest::proxyFromTexts()
{
    QFETCH(QStringList, texts);
    QFETCH(int, type);
    QFETCH(QString, host);
    QFETCH(int, port);
    const QNetworkProxy proxy = proxyFor({texts[0], texts[1], texts[2], texts[3]});
    QCOMPARE(int(proxy.type()), type);
    if (type == QNetworkProxy::NoProxy)
        return;
    QCOMPARE(proxy.hostName(), host);
    QCOMPARE(int(proxy.port()), port);
    QCOMPARE(proxy.user(), texts[2]);
    QCOMPARE(proxy.password(), texts[3]);
}

void SettingsTest::mpvOptionList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("flattened");
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("one") << "ao=null" << QStringList{"ao", "null"};
    // Items are split on commas, blanks around names and values trimmed and empty items dropped.
    QTest::newRow("several with blanks")
        << " ao = null , vo=libmpv,," << QStringList{"ao", "null", "vo", "libmpv"};
    QTest::newRow("no value") << "mute" << QStringList{"mute", ""};
    // Only the first = separates name from value, so the value may hold more.
    QTest::newRow("value with equals") << "lavfi-complex=a=b" << QStringList{"lavfi-complex", "a=b"};
    QTest::newRow("nameless skipped") << "=x,ao=null" << QStringList{"ao", "null"};
}

void SettingsTest::mpvOptionList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, flattened);
    QStringList actual;
    // Pairs are flattened to name, value, name, value, so each row fits one string list.
    for (const auto& option : Configuration::parseOptionList(text))
        actual << option.first << option.second;
    QCOMPARE(actual, flattened);
}

void SettingsTest::apiHostFromEnvironment()
{
    // Cleared first so the compiled-in default is checked, and again at the end so the override
    // does not reach anything after this test.
    qunsetenv("MIRAVELA_API_HOST");
    QCOMPARE(Configuration::apiHost(), QStringLiteral(MIRAVELA_DEFAULT_API_HOST));
    qputenv("MIRAVELA_API_HOST", "service.example:9000");
    QCOMPARE(Configuration::apiHost(), QStringLiteral("service.example:9000"));
    qunsetenv("MIRAVELA_API_HOST");
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
