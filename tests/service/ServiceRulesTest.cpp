/*
 * Checks three service rules with QtTest, mostly data-driven: each *_data slot declares typed
 * columns and named rows, and QtTest then runs the matching slot once per row, which reads that
 * row back with QFETCH. Byte ranges are parsed against a fixed 1000-byte body, version strings are
 * compared in both orders, and the update offer is asked with a configured version and an agent
 * text. A fault plan is armed and drained call by call, so that case depends on the order of its
 * calls: each take uses up one armed count.
 */
#include "ByteRange.h"
#include "FaultPlan.h"
#include "UpdateOffer.h"

#include <QtTest>

// Small rules of the service that decide answers: byte ranges for seeking players, the
// update offer by client version, and the counting of armed faults.
class ServiceRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void byteRange_data();
    void byteRange();
    void versions_data();
    void versions();
    void updateOfferedByAgent_data();
    void updateOfferedByAgent();
    void faultsCountDown();
};

void ServiceRulesTest::byteRange_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Kinds are stored as int so the column uses a type QtTest already knows; rows that are not
    // Partial carry 0 for bounds that are never checked.
    const int whole = int(ByteRange::Kind::Whole);
    const int partial = int(ByteRange::Kind::Partial);
    const int refused = int(ByteRange::Kind::Unsatisfiable);
    // Body of 1000 bytes.
    QTest::newRow("none") << QByteArray() << whole << 0 << 0;
    QTest::newRow("closed") << QByteArray("bytes=100-199") << partial << 100 << 199;
    // An open end runs to the last byte: 900- on a 1000-byte body gives 900 to 999, the same
    // result as an end past the body, which is clamped.
    QTest::newRow("open end") << QByteArray("bytes=900-") << partial << 900 << 999;
    QTest::newRow("end clamped") << QByteArray("bytes=900-5000") << partial << 900 << 999;
    // A suffix counts back from the end: -10 gives 1000 - 10 = 990 up to 999, and a suffix longer
    // than the body covers all of it, 0 to 999.
    QTest::newRow("suffix") << QByteArray("bytes=-10") << partial << 990 << 999;
    QTest::newRow("suffix longer than body") << QByteArray("bytes=-5000") << partial << 0 << 999;
    // A start equal to the body size, or a suffix of zero bytes, is expected to be refused rather
    // than served whole.
    QTest::newRow("start past the end") << QByteArray("bytes=1000-") << refused << 0 << 0;
    QTest::newRow("empty suffix") << QByteArray("bytes=-0") << refused << 0 << 0;
    // Reversed, multiple, foreign-unit, non-numeric and overflowing headers are all expected to
    // fall back to the whole body.
    QTest::newRow("reversed") << QByteArray("bytes=5-1") << whole << 0 << 0;
    QTest::newRow("several ranges") << QByteArray("bytes=0-1,5-6") << whole << 0 << 0;
    QTest::newRow("other unit") << QByteArray("items=0-1") << whole << 0 << 0;
    QTest::newRow("garbage") << QByteArray("bytes=a-b") << whole << 0 << 0;
    QTest::newRow("huge number") << QByteArray("bytes=99999999999999999999999-") << whole << 0 << 0;
}

void ServiceRulesTest::byteRange()
{
    QFETCH(QByteArray, header);
    QFETCH(int, kind);
    QFETCH(int, first);
    QFETCH(int, last);
    const ByteRange range = ByteRange::parse(header.toStdString(), 1000);
    QCOMPARE(int(range.kind), kind);
    // Bounds are compared only for Partial, so the zeros in the other rows never matter.
    if (range.kind == ByteRange::Kind::Partial) {
        QCOMPARE(int(range.first), first);
        QCOMPARE(int(range.last), last);
    }
}

void ServiceRulesTest::versions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("equal") << "3.5.0"
                           << "3.5.0" << 0;
    // A missing part counts as 0, so 3.5 equals 3.5.0.
    QTest::newRow("missing part is zero") << "3.5"
                                          << "3.5.0" << 0;
    // Parts compare as numbers: 10 > 9 makes 3.10.0 newer, where a comparison of the text would
    // put it first.
    QTest::newRow("numeric not textual") << "3.10.0"
                                         << "3.9.9" << 1;
    QTest::newRow("older") << "3.5.0"
                           << "3.6.0" << -1;
    QTest::newRow("patch") << "3.5.1"
                           << "3.5.0" << 1;
}

void ServiceRulesTest::versions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    // The swapped pair must give the negated order, so each row also checks antisymmetry; rows
    // therefore use -1, 0 or 1.
    QCOMPARE(UpdateOffer::compareVersions(a.toStdString(), b.toStdString()), order);
    QCOMPARE(UpdateOffer::compareVersions(b.toStdString(), a.toStdString()), -order);
}

void ServiceRulesTest::updateOfferedByAgent_data()
{
    // The agent text carries the client version as its second slash-separated field. An offer is
    // expected when the configured version is newer than that field or when no version can be read
    // from the agent. An empty configured version offers nothing.
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("agent");
    QTest::addColumn<bool>("offer");
    QTest::newRow("no offer configured") << ""
                                         << "/kelmar_lumo_es_desktop/3.5.0/10.0.0.1/" << false;
    QTest::newRow("older client") << "3.6.0"
                                  << "/kelmar_lumo_es_desktop/3.5.0/10.0.0.1/" << true;
    QTest::newRow("same version") << "3.6.0"
                                  << "/kelmar_lumo_es_desktop/3.6.0/10.0.0.1/" << false;
    QTest::newRow("newer client") << "3.6.0"
                                  << "/kelmar_lumo_es_desktop/4.0/fe805efec0a8/" << false;
    QTest::newRow("no agent") << "3.6.0"
                              << "" << true;
    QTest::newRow("foreign agent") << "3.6.0"
                                   << "Mozilla/5.0" << true;
}

void ServiceRulesTest::updateOfferedByAgent()
{
    QFETCH(QString, offered);
    QFETCH(QString, agent);
    QFETCH(bool, offer);
    // Only the version is set; everything else in the offer keeps its default.
    UpdateOffer update;
    update.version = offered.toStdString();
    QCOMPARE(update.offeredTo(agent.toStdString()), offer);
}

void ServiceRulesTest::faultsCountDown()
{
    FaultPlan plan;
    // Trace: nothing is armed yet, so take finds no fault. Arming archive with a count of 2 lets
    // exactly two takes return it, and describe lists one entry while a count remains.
    QVERIFY(!plan.take("archive"));
    plan.arm("archive", Fault{FaultKind::ServerError, 2, 0});
    QVERIFY(!plan.take("sentence")); // other routes are untouched
    QCOMPARE(int(plan.take("archive")->kind), int(FaultKind::ServerError));
    QCOMPARE(plan.describe().size(), std::size_t(1));
    QVERIFY(plan.take("archive"));
    QVERIFY(!plan.take("archive")); // used up
    plan.arm("media-file", Fault{FaultKind::SlowBody, 0, 0});
    QVERIFY(!plan.take("media-file")); // a count of 0 disarms
    // value_or supplies a different kind, so an empty result fails the comparison instead of
    // passing by default.
    QCOMPARE(FaultPlan::kindFromName("cut-body").value_or(FaultKind::ServerError), FaultKind::CutBody);
    QVERIFY(!FaultPlan::kindFromName("explode"));
}

// Builds a main without a GUI application; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(ServiceRulesTest)
#include "ServiceRulesTest.moc"
