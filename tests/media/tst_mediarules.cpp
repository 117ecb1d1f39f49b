/*
 * Exercises the player helpers that need no running player. These cover a throttle that keeps the
 * newest value per name, the seek, early-end and percent rules, and subtitle and translation
 * cleaning. They also cover value conversions that may meet a wrapped mpv error code, audio device
 * labels, and log line formatting and levels. No application object is created, so none of these
 * helpers may depend on an event loop. Most checks are table-driven: a _data slot supplies rows
 * and the matching slot runs once per row.
 */
#include "media/AudioDevice.h"
#include "media/MpvErrorCode.h"
#include "media/MpvLogLine.h"
#include "media/PlaybackRules.h"
#include "media/PlayerValue.h"
#include "media/PropertyThrottle.h"
#include "media/SubtitleText.h"

#include <QtTest>

// The player rules that need no player: throttling, value fallbacks, seeks, subtitles, log lines.
class TestMediaRules : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before any test, and therefore before playerValues builds its first error-code
    // variant.
    void initTestCase() { MpvErrorCode::registerMetaType(); }

    // Ten holds under one name leave a single pending entry carrying the last value, 10.0, and its
    // user data 7. takeAll empties the throttle, so the second call returns nothing.
    void throttleKeepsOnlyTheNewestValue()
    {
        PropertyThrottle throttle;
        throttle.addNames({QStringLiteral("time-pos")});
        for (int i = 1; i <= 10; ++i)
            throttle.hold(QStringLiteral("time-pos"), double(i), 7);
        const auto pending = throttle.takeAll();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.first().name, QStringLiteral("time-pos"));
        QCOMPARE(pending.first().value, QVariant(10.0));
        QCOMPARE(pending.first().userData, uint64_t(7));
        QVERIFY(!throttle.hasPending());
        QVERIFY(throttle.takeAll().isEmpty());
    }

    // Names added over two calls count together. Values were held in the order video-bitrate,
    // time-pos, avsync, but takeAll hands them back sorted by name.
    void throttleFlushesInAscendingNameOrder()
    {
        PropertyThrottle throttle;
        throttle.addNames({QStringLiteral("video-bitrate"), QStringLiteral("avsync")});
        throttle.addNames({QStringLiteral("time-pos")});
        throttle.hold(QStringLiteral("video-bitrate"), 1.0, 0);
        throttle.hold(QStringLiteral("time-pos"), 2.0, 0);
        throttle.hold(QStringLiteral("avsync"), 3.0, 0);
        QVERIFY(throttle.isThrottled(QStringLiteral("video-bitrate")));
        // "pause" was never added, so it is not throttled even though other names are.
        QVERIFY(!throttle.isThrottled(QStringLiteral("pause")));
        QStringList names;
        for (const auto& pending : throttle.takeAll())
            names.append(pending.name);
        QCOMPARE(names, (QStringList{"avsync", "time-pos", "video-bitrate"}));
    }

    // By these rows the latest target is the length minus one second: 70 and 59.5 both become 59
    // for a 60 s file. A negative request gives no seek, and a length of 0 or -1 leaves the
    // request as it is. A 0.6 s length gives 0.0 rather than a negative target.
    void seekTarget_data()
    {
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("length");
        QTest::addColumn<bool>("seeks");
        QTest::addColumn<double>("target");
        QTest::newRow("inside") << 12.5 << 60.0 << true << 12.5;
        QTest::newRow("past the end") << 70.0 << 60.0 << true << 59.0;
        QTest::newRow("last second") << 59.5 << 60.0 << true << 59.0;
        QTest::newRow("negative") << -3.0 << 60.0 << false << 0.0;
        QTest::newRow("length not yet known") << 42.0 << 0.0 << true << 42.0;
        QTest::newRow("length unknown") << 42.0 << -1.0 << true << 42.0;
        QTest::newRow("shorter than a second") << 0.5 << 0.6 << true << 0.0;
    }

    void seekTarget()
    {
        QFETCH(double, requested);
        QFETCH(double, length);
        QFETCH(bool, seeks);
        QFETCH(double, target);
        const auto result = PlaybackRules::seekTarget(requested, length);
        QCOMPARE(result.has_value(), seeks);
        // The target is read only when a seek is expected, because an empty optional holds no
        // value.
        if (seeks)
            QCOMPARE(*result, target);
    }

    // The end counts as reached within one second of the length, inclusive: 59.0 of 60 ends, 58.9
    // does not. A length of 0 or -1 never ends.
    void earlyEnd_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("length");
        QTest::addColumn<bool>("ends");
        QTest::newRow("59.2 of 60") << 59.2 << 60.0 << true;
        QTest::newRow("exactly one second left") << 59.0 << 60.0 << true;
        QTest::newRow("58.9 of 60") << 58.9 << 60.0 << false;
        QTest::newRow("length unknown") << 0.0 << -1.0 << false;
        QTest::newRow("length not yet known") << 0.0 << 0.0 << false;
    }

    void earlyEnd()
    {
        QFETCH(double, position);
        QFETCH(double, length);
        QFETCH(bool, ends);
        QCOMPARE(PlaybackRules::reachedEarlyEnd(position, length), ends);
    }

    void percent()
    {
        // 30 of 60 is exactly 50.
        QCOMPARE(PlaybackRules::percent(30, 60.0), qint64(50));
        // 59 of 60 is 98.3 percent and must come back as 98.
        QCOMPARE(PlaybackRules::percent(59, 60.0), qint64(98));
        // A zero length gives 0 instead of dividing by zero.
        QCOMPARE(PlaybackRules::percent(5, 0.0), qint64(0));
    }

    // By these rows, tags are dropped whatever their attributes. A run of six '=' on each side
    // becomes single quotes and six ';' become double quotes. Five '=' stay, as does a lone '<'
    // with no tag after it.
    void sentenceCleaning_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("quotes and bold") << "<b>Es ======la casa====== de ;;;;;;Ana;;;;;;</b>"
                                         << "Es 'la casa' de \"Ana\"";
        QTest::newRow("plain") << "Hola"
                               << "Hola";
        QTest::newRow("tag with attributes") << "<span class=\"x\">sí</span>"
                                             << "sí";
        QTest::newRow("five equals stay") << "a=====b"
                                          << "a=====b";
        QTest::newRow("lone angle bracket") << "3 < 4"
                                            << "3 < 4";
    }

    void sentenceCleaning()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(SubtitleText::cleanSentence(text), shown);
    }

    // A JSON object yields its "chinese" value, with tags removed and quote markers turned into
    // quotes. An object without that key, or an array, yields an empty string. Text that is not
    // JSON loses its tags but keeps its '=' runs.
    void translationCleaning_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("json with italics") << R"({"chinese":"<i>这是</i>房子"})"
                                           << "这是房子";
        QTest::newRow("json with escaped quotes") << R"({"chinese":"他说======好======"})"
                                                  << "他说'好'";
        QTest::newRow("plain text in paragraph") << "<p>你好</p>"
                                                 << "你好";
        QTest::newRow("json without chinese") << R"({"english":"house"})"
                                              << "";
        QTest::newRow("json array") << R"(["a"])"
                                    << "";
        QTest::newRow("not json keeps escapes") << "a======b"
                                                << "a======b";
    }

    void translationCleaning()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(SubtitleText::cleanTranslation(text), shown);
    }

    // An error-code variant counts as unusable, just like an invalid one, so each converter falls
    // back for it: the given default, a null string or an empty map.
    void playerValues()
    {
        const QVariant error = MpvErrorCode::variant(-10);
        QVERIFY(MpvErrorCode::isHeldBy(error));
        QCOMPARE(MpvErrorCode::codeOf(error), -10);
        QVERIFY(!PlayerValue::isUsable(error));
        QVERIFY(!PlayerValue::isUsable(QVariant()));
        QCOMPARE(PlayerValue::toDouble(error, -1.0), -1.0);
        QCOMPARE(PlayerValue::toDouble(QVariant(2.5), -1.0), 2.5);
        // A string that cannot be read as a number also gives the fallback.
        QCOMPARE(PlayerValue::toDouble(QVariant(QStringLiteral("x")), 0.0), 0.0);
        QCOMPARE(PlayerValue::toBool(error, true), true);
        QCOMPARE(PlayerValue::toBool(QVariant(false), true), false);
        // 2^40 checks that 64-bit values pass through without being cut to 32 bits.
        QCOMPARE(PlayerValue::toInt64(QVariant(qlonglong(1) << 40), 0), int64_t(1) << 40);
        QCOMPARE(PlayerValue::toInt64(QVariant(), 0), int64_t(0));
        QVERIFY(PlayerValue::toText(error).isNull());
        QCOMPARE(PlayerValue::toText(QVariant(QStringLiteral("t"))), QStringLiteral("t"));
        // A plain string is not treated as a one-element list.
        QVERIFY(PlayerValue::toList(QVariant(QStringLiteral("t"))).isEmpty());
        QCOMPARE(PlayerValue::toList(QVariant(QVariantList{1, 2})).size(), 2);
        QVERIFY(PlayerValue::toMap(error).isEmpty());
    }

    // Keys that become equal once lower-cased collapse into one entry, so three keys give two.
    void metadataKeysLowerCased()
    {
        QVariantMap metadata{{"Title", "Upper"}, {"title", "lower"}, {"ARTIST", "x"}};
        const QVariantMap lowered = PlayerValue::lowerCaseKeys(metadata);
        QCOMPARE(lowered.keys(), (QStringList{"artist", "title"}));
        // "Title" sorts before "title", so the lower-case key comes later and wins.
        QCOMPARE(lowered.value("title").toString(), QStringLiteral("lower"));
    }

    // The bracketed prefix is the name up to '/' (the whole name when there is none), followed by
    // the description or "-". An entry without a name is given the name "null".
    void audioDevices()
    {
        const auto devices = AudioDevice::fromList(
            {QVariantMap{{"name", "pulse/alsa_output.pci"}, {"description", "Built-in"}},
             QVariantMap{{"name", "auto"}}, QVariantMap{}});
        QCOMPARE(devices.size(), 3);
        QCOMPARE(devices.at(0).mpvName, QStringLiteral("pulse/alsa_output.pci"));
        QCOMPARE(devices.at(0).label, QStringLiteral("[pulse] Built-in"));
        QCOMPARE(devices.at(1).label, QStringLiteral("[auto] -"));
        QCOMPARE(devices.at(2).mpvName, QStringLiteral("null"));
        QCOMPARE(devices.at(2).label, QStringLiteral("[null] -"));
    }

    // The levels fatal, error, warn and info are logged; v, debug and trace are not.
    void logLines_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("logged");
        QTest::newRow("fatal") << "fatal" << true;
        QTest::newRow("error") << "error" << true;
        QTest::newRow("warn") << "warn" << true;
        QTest::newRow("info") << "info" << true;
        QTest::newRow("v") << "v" << false;
        QTest::newRow("debug") << "debug" << false;
        QTest::newRow("trace") << "trace" << false;
    }

    void logLines()
    {
        QFETCH(QString, level);
        QFETCH(bool, logged);
        const QString line =
            MpvLogLine::format(QStringLiteral("ffmpeg/demuxer"), level, QStringLiteral("a: b\n"));
        // The formatted line is "[prefix] level: text", with the text's own newline kept.
        QCOMPARE(line, QStringLiteral("[ffmpeg/demuxer] %1: a: b\n").arg(level));
        QCOMPARE(MpvLogLine::level(line), level);
        QCOMPARE(MpvLogLine::isInfoOrMoreSevere(line), logged);
    }

    // A line without the bracketed prefix is never counted, even when it starts with "info:".
    void malformedLogLine() { QVERIFY(!MpvLogLine::isInfoOrMoreSevere(QStringLiteral("info: no prefix"))); }
};

QTEST_APPLESS_MAIN(TestMediaRules)
#include "tst_mediarules.moc"
