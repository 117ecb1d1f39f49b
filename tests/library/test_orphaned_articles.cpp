/*
 * Tests OrphanedArticles::scan, which sorts a data folder's files into recoverable articles, each
 * with a rebuilt record, and unreadable ones, each with a reason and the files that belong to it.
 * Ids passed as already recorded are skipped. The scan must never change the folder.
 * recordFromSentenceData is tested separately: decoded sentence data is accepted only when it is a
 * JSON object naming the expected article.
 */
#include "library/OrphanedArticles.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

// The fixture folder (tests/data/library/orphans, written by make_orphans.py) holds what a
// data folder looks like after a version lost its records: complete articles, broken and
// partial ones, one article the library still knows, and the program's own files.
class OrphanedArticlesTest : public QObject
{
    Q_OBJECT
private slots:
    void findsArticlesWithoutRecord_data();
    void findsArticlesWithoutRecord();
    void leavesRecordedArticlesAndOtherFilesAlone();
    void sentenceDataMustNameTheArticle_data();
    void sentenceDataMustNameTheArticle();

private:
    static QString fixture() { return QStringLiteral(MIRAVELA_TEST_DATA_DIR "/library/orphans"); }
    // Includes folders and is sorted by name, so two listings are equal only if no entry was
    // added, removed or renamed.
    static QStringList listing(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Passes c0ffee00-0000-4000-8000-000000000003 as the only recorded id, so the scan must skip
    // it. An empty list makes it recoverable again, as shown in
    // leavesRecordedArticlesAndOtherFilesAlone.
    static OrphanedArticles scanFixture()
    {
        return OrphanedArticles::scan(fixture(), {QStringLiteral("c0ffee00-0000-4000-8000-000000000003")});
    }
};

// A row with a title expects a recoverable article and a row with a reason expects an unreadable
// one. fileCount is checked only for unreadable rows, where it counts the files listed for that
// id.
void OrphanedArticlesTest::findsArticlesWithoutRecord_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");  // empty: not offered back
    QTest::addColumn<QString>("reason"); // empty: offered back
    QTest::addColumn<int>("fileCount");
    QTest::newRow("audio article") << "a1b2c3d4-0000-4000-8000-000000000001"
                                   << "El mercado"
                                   << "" << 3;
    QTest::newRow("video article") << "a1b2c3d4-0000-4000-8000-000000000002"
                                   << "El metro de Madrid"
                                   << "" << 3;
    QTest::newRow("sentence file does not decipher") << "deadbeef-0000-4000-8000-000000000004"
                                                     << ""
                                                     << "句子文件无法读取" << 2;
    QTest::newRow("sentence file of another article") << "0dd0dd00-0000-4000-8000-000000000005"
                                                      << ""
                                                      << "句子文件无法读取" << 1;
    QTest::newRow("media of an interrupted download") << "5ca1ab1e-0000-4000-8000-000000000006"
                                                      << ""
                                                      << "没有句子文件，无法恢复" << 1;
}

void OrphanedArticlesTest::findsArticlesWithoutRecord()
{
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, reason);
    QFETCH(int, fileCount);
    const OrphanedArticles found = scanFixture();

    // The id is looked up in both lists, so each row also proves the article appears in exactly
    // one of them.
    const auto recoverable =
        std::find_if(found.recoverable().cbegin(), found.recoverable().cend(),
                     [&](const OrphanedArticles::Recoverable& entry) { return entry.id == id; });
    const auto unreadable =
        std::find_if(found.unreadable().cbegin(), found.unreadable().cend(),
                     [&](const OrphanedArticles::Unreadable& entry) { return entry.id == id; });
    if (!title.isEmpty()) {
        QVERIFY(recoverable != found.recoverable().cend());
        QVERIFY(unreadable == found.unreadable().cend());
        // The rebuilt record must carry the id, the title, a finished download state and a media
        // type, and must leave out the sentences themselves.
        QCOMPARE(recoverable->record.value(QStringLiteral("uuid")).toString(), id);
        QCOMPARE(recoverable->record.value(QStringLiteral("title")).toString(), title);
        QCOMPARE(recoverable->record.value(QStringLiteral("downloadState")).toString(),
                 QStringLiteral("finished"));
        QVERIFY(recoverable->record.contains(QStringLiteral("media_type")));
        QVERIFY(!recoverable->record.contains(QStringLiteral("sentences")));
    } else {
        QVERIFY(recoverable == found.recoverable().cend());
        QVERIFY(unreadable != found.unreadable().cend());
        QCOMPARE(unreadable->reason, reason);
        QCOMPARE(unreadable->files.size(), fileCount);
        // Each listed file must exist and start with the id followed by a dot. That prefix keeps a
        // delete of the listed files away from other articles and the program's own files.
        for (const QString& file : unreadable->files) {
            QVERIFY(QFileInfo(file).fileName().startsWith(id + QLatin1Char('.')));
            QVERIFY(QFileInfo::exists(file));
        }
    }
}

void OrphanedArticlesTest::leavesRecordedArticlesAndOtherFilesAlone()
{
    // Taken before scanning and compared afterwards, to show the scan creates, deletes and renames
    // nothing.
    const QStringList before = listing(fixture());
    const OrphanedArticles found = scanFixture();
    // Two recoverable and three unreadable entries match the five rows of
    // findsArticlesWithoutRecord. No entry may be the recorded id, settings, local storage, the
    // log or the articleContent folder.
    QCOMPARE(found.recoverable().size(), 2);
    QCOMPARE(found.unreadable().size(), 3);
    QStringList named;
    for (const auto& entry : found.recoverable())
        named << entry.id;
    for (const auto& entry : found.unreadable())
        named << entry.id;
    QVERIFY(!named.contains(QStringLiteral("c0ffee00-0000-4000-8000-000000000003")));
    for (const QString& id : named)
        QVERIFY2(!id.contains(QLatin1String("settings")) && !id.contains(QLatin1String("localstorage")) &&
                     !id.contains(QLatin1String("lumo_log")) && id != QLatin1String("articleContent"),
                 qPrintable(id));
    // Finding is only looking.
    QCOMPARE(listing(fixture()), before);

    // Without any record, the known article is offered back as well.
    QCOMPARE(OrphanedArticles::scan(fixture(), {}).recoverable().size(), 3);
    // A folder that does not exist gives an empty result rather than an error.
    QVERIFY(OrphanedArticles::scan(QDir::tempPath() + QStringLiteral("/no-such-folder-here"), {}).isEmpty());
}

void OrphanedArticlesTest::sentenceDataMustNameTheArticle_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<bool>("accepted");
    // The input is accepted only as a JSON object whose uuid equals the expected id x1 and that
    // has a title. An array, another id, a missing title or text that is not JSON is rejected.
    QTest::newRow("names it") << QByteArray(R"({"uuid":"x1","title":"Hola","level":"A2"})") << true;
    QTest::newRow("other id") << QByteArray(R"({"uuid":"x2","title":"Hola"})") << false;
    QTest::newRow("no title") << QByteArray(R"({"uuid":"x1"})") << false;
    QTest::newRow("a list") << QByteArray(R"([{"uuid":"x1","title":"Hola"}])") << false;
    QTest::newRow("not JSON") << QByteArray("uuid=x1") << false;
}

void OrphanedArticlesTest::sentenceDataMustNameTheArticle()
{
    QFETCH(QByteArray, plain);
    QFETCH(bool, accepted);
    const QJsonObject record = OrphanedArticles::recordFromSentenceData(plain, QStringLiteral("x1"));
    // An empty object signals rejection. Accepted rows must also keep extra fields such as level
    // in the record.
    QCOMPARE(!record.isEmpty(), accepted);
    if (accepted)
        QCOMPARE(record.value(QStringLiteral("level")).toString(), QStringLiteral("A2"));
}

QTEST_GUILESS_MAIN(OrphanedArticlesTest)
#include "test_orphaned_articles.moc"
