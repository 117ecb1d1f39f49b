/*
 * Table-driven checks of PlayerKeys::nextSpeed and nextVolume, the step functions behind the speed
 * and volume keys.
 */
#include "media/PlayerKeys.h"

#include <QtTest>

class PlayerKeysTest : public QObject
{
    Q_OBJECT
private slots:
    void speedSteps_data();
    void speedSteps();
    void volumeSteps_data();
    void volumeSteps();
};

void PlayerKeysTest::speedSteps_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("up");
    QTest::addColumn<double>("next");
    // Below 1.4 speed moves in 0.02 steps onto that grid (0.99 up gives 1.0), from 1.4 upward in
    // 0.05 steps, and never below 0.
    QTest::newRow("up from normal") << 1.0 << true << 1.02;
    QTest::newRow("back to exactly normal") << 1.02 << false << 1.0;
    QTest::newRow("near normal from below") << 0.99 << true << 1.0;
    QTest::newRow("floor at zero") << 0.01 << false << 0.0;
    QTest::newRow("big steps from 1.4") << 1.4 << true << 1.45;
    QTest::newRow("big steps down") << 1.5 << false << 1.45;
    QTest::newRow("small steps below 1.4") << 1.38 << true << 1.40;
}

void PlayerKeysTest::speedSteps()
{
    QFETCH(double, speed);
    QFETCH(bool, up);
    QFETCH(double, next);
    const double actual = PlayerKeys::nextSpeed(speed, up);
    // Steps are floating-point, so rows match within 1e-9; on failure the actual value is printed
    // to 17 digits.
    QVERIFY2(qAbs(actual - next) < 1e-9, qPrintable(QString::number(actual, 'g', 17)));
    // Normal speed and zero must come out exact, so code comparing speed to 1.0 or 0.0 still
    // matches.
    if (next == 1.0 || next == 0.0)
        QCOMPARE(actual, next);
}

void PlayerKeysTest::volumeSteps_data()
{
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("next");
    // Volume moves in steps of 5 and stays within 0 to 100 (98 up gives 100, 3 down gives 0).
    QTest::newRow("up") << 50 << true << 55;
    QTest::newRow("down") << 50 << false << 45;
    QTest::newRow("top") << 98 << true << 100;
    QTest::newRow("bottom") << 3 << false << 0;
}

void PlayerKeysTest::volumeSteps()
{
    QFETCH(int, volume);
    QFETCH(bool, up);
    QFETCH(int, next);
    QCOMPARE(PlayerKeys::nextVolume(volume, up), next);
}

QTEST_GUILESS_MAIN(PlayerKeysTest)
#include "tst_playerkeys.moc"
