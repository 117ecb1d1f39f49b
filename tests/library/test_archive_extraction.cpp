/*
 * Qt Test suite for extractArchive and isSafeEntryName. Each test writes an archive with
 * ZipFixture or takes a stored one, extracts it and checks the files left on disk with filesBelow
 * and readFile. init runs before every test function and gives it a fresh temporary folder, the
 * archive path and a destination below it. QTest::ignoreMessage calls must precede the call that
 * warns, and the test also fails if the expected warning never comes, so they assert the warnings
 * as well.
 */
#include "ZipFixture.h"

#include "library/ArchiveExtraction.h"
#include "library/LibraryStorage.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives empty bytes, so content comparisons fail rather than stop
    // the run.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    // Hidden files count too; folders themselves are not listed, and sorting makes comparisons
    // independent of iteration order.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

const QByteArray Page = QByteArrayLiteral("<html><body>Hola</body></html>");
const QByteArray Style = QByteArrayLiteral("body { color: red; }");
} // namespace

class TestArchiveExtraction : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void nestedEntryWithPassword();
    void archiveOfTheZipTool();
    void filterSelectsEntries();
    void folderEntries();
    void unencryptedEntriesIgnoreThePassword();
    void wrongPasswordWritesNothing();
    void corruptArchive_data();
    void corruptArchive();
    void hostileEntryNames_data();
    void hostileEntryNames();
    void safeEntryNames_data();
    void safeEntryNames();

private:
    std::unique_ptr<QTemporaryDir> m_scratch;
    QString m_zip;
    QString m_destination;
};

void TestArchiveExtraction::init()
{
    // Replacing the previous QTemporaryDir removes that test's files.
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
    m_zip = m_scratch->filePath(QStringLiteral("article.zip"));
    // Not created here; the filter test relies on it staying absent when nothing is extracted.
    m_destination = m_scratch->filePath(QStringLiteral("articleContent"));
}

void TestArchiveExtraction::nestedEntryWithPassword()
{
    const QByteArray password = LibraryStorage::archivePassword().toLatin1();
    // Only the length is checked.
    QCOMPARE(password.size(), 22);
    QVERIFY(ZipFixture::write(m_zip, {{"index.html", Page}, {"css/a.css", Style}}, password));

    QVERIFY(extractArchive(m_zip, m_destination, LibraryStorage::archivePassword(), QString()));
    QCOMPARE(filesBelow(m_destination), QStringList({"css/a.css", "index.html"}));
    QCOMPARE(readFile(m_destination + "/css/a.css"), Style);
    QCOMPARE(readFile(m_destination + "/index.html"), Page);

    // A second extraction replaces the entries it holds and keeps the others.
    QVERIFY(ZipFixture::write(m_zip, {{"index.html", "<p>Otra</p>"}}, password));
    // A second extraction into the same folder, which already holds files.
    QVERIFY(extractArchive(m_zip, m_destination, LibraryStorage::archivePassword(), QString()));
    QCOMPARE(readFile(m_destination + "/index.html"), QByteArray("<p>Otra</p>"));
    QCOMPARE(readFile(m_destination + "/css/a.css"), Style);
}

void TestArchiveExtraction::archiveOfTheZipTool()
{
    // Made with Info-ZIP's "zip -P", as a service would make its archives.
    const QString fixture = TestEnvironment::dataPath(QStringLiteral("library/info-zip-article.zip"));
    QVERIFY(extractArchive(fixture, m_destination, LibraryStorage::archivePassword(), QString()));
    QCOMPARE(filesBelow(m_destination), QStringList({"css/a.css", "index.html"}));
    QCOMPARE(
        readFile(m_destination + "/index.html"),
        QStringLiteral("<html><body><h1>Artículo de prueba</h1>\r\n<p>¿Qué tal?</p></body></html>").toUtf8());
    QCOMPARE(readFile(m_destination + "/css/a.css"), QByteArray("h1 { color: #336; }\n"));

    // The regex matches the warning the wrong key causes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^testRead\\(\\): file\\.")));
    QVERIFY(!extractArchive(fixture, m_scratch->filePath("other"), QStringLiteral("PRAVneatTQW_#lomvad482"),
                            QString()));
    // A failed extraction leaves no files in its destination.
    QVERIFY(filesBelow(m_scratch->filePath("other")).isEmpty());
}

void TestArchiveExtraction::filterSelectsEntries()
{
    QVERIFY(ZipFixture::write(m_zip, {{"index.html", Page}, {"css/a.css", Style}, {"css/b.CSS", Style}},
                              "secret"));
    // The cases show the filter is case-sensitive: "css" picks both css paths, while ".CSS" picks
    // only b.CSS.
    QVERIFY(extractArchive(m_zip, m_destination, QStringLiteral("secret"), QStringLiteral("css")));
    QCOMPARE(filesBelow(m_destination), QStringList({"css/a.css", "css/b.CSS"}));

    QDir(m_destination).removeRecursively();
    QVERIFY(extractArchive(m_zip, m_destination, QStringLiteral("secret"), QStringLiteral(".CSS")));
    QCOMPARE(filesBelow(m_destination), QStringList({"css/b.CSS"}));

    QDir(m_destination).removeRecursively();
    // No matching entry still counts as success, and the destination is never created.
    QVERIFY(extractArchive(m_zip, m_destination, QStringLiteral("secret"), QStringLiteral("nothing")));
    QVERIFY(!QFileInfo::exists(m_destination));
}

void TestArchiveExtraction::folderEntries()
{
    // A name ending in "/" makes a folder entry, written without a password.
    QVERIFY(ZipFixture::write(m_zip, {{"img/", QByteArray()}, {"img/a.png", "png"}}));
    QVERIFY(extractArchive(m_zip, m_destination, QString(), QString()));
    QVERIFY(QFileInfo(m_destination + "/img").isDir());
    QCOMPARE(readFile(m_destination + "/img/a.png"), QByteArray("png"));
}

void TestArchiveExtraction::unencryptedEntriesIgnoreThePassword()
{
    QVERIFY(ZipFixture::write(m_zip, {{"index.html", Page}}));
    // Plain entries extract even when a password is supplied.
    QVERIFY(extractArchive(m_zip, m_destination, LibraryStorage::archivePassword(), QString()));
    QCOMPARE(readFile(m_destination + "/index.html"), Page);
}

void TestArchiveExtraction::wrongPasswordWritesNothing()
{
    QVERIFY(ZipFixture::write(m_zip, {{"index.html", Page.repeated(50)}}, "right"));
    QVERIFY(QDir().mkpath(m_destination));
    QFile earlier(m_destination + "/index.html");
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier page");
    earlier.close();

    // Either warning text is accepted.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^testRead\\(\\): file\\.(getFileName|close)")));
    QVERIFY(!extractArchive(m_zip, m_destination, QStringLiteral("wrong"), QString()));
    // The garbage never replaces what was there.
    QCOMPARE(readFile(m_destination + "/index.html"), QByteArray("earlier page"));
    // No other file is left beside index.html.
    QCOMPARE(filesBelow(m_destination), QStringList({"index.html"}));
}

void TestArchiveExtraction::corruptArchive_data()
{
    QTest::addColumn<QByteArray>("content");
    // Built with a password so the halved row is a truncated real archive rather than arbitrary
    // bytes.
    const QByteArray valid = ZipFixture::build({{"index.html", Page}}, "pw");
    QVERIFY(!valid.isEmpty());
    QTest::newRow("not a zip") << QByteArray("this is not an archive at all").repeated(10);
    QTest::newRow("cut in half") << valid.left(valid.size() / 2);
    QTest::newRow("empty file") << QByteArray();
}

void TestArchiveExtraction::corruptArchive()
{
    QFETCH(QByteArray, content);
    QFile file(m_zip);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    // Each corrupt row fails at opening with the same warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^extractArchive: cannot open")));
    QVERIFY(!extractArchive(m_zip, m_destination, QStringLiteral("pw"), QString()));
    // Only the archive itself remains in scratch; no destination folder appears.
    QVERIFY(filesBelow(m_scratch->path()) == QStringList({"article.zip"}));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^extractArchive: cannot open")));
    // A path with no file behind it fails the same way.
    QVERIFY(
        !extractArchive(m_scratch->filePath("missing.zip"), m_destination, QStringLiteral("pw"), QString()));
}

void TestArchiveExtraction::hostileEntryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << QStringLiteral("../outside.txt");
    QTest::newRow("parent further in") << QStringLiteral("css/../../outside.txt");
    QTest::newRow("parent with backslashes") << QStringLiteral("..\\outside.txt");
    // %1 is replaced with the scratch path in the test, giving an absolute path that still lies
    // inside scratch.
    QTest::newRow("absolute") << QStringLiteral("%1/outside.txt");
    QTest::newRow("root backslash") << QStringLiteral("\\outside.txt");
    QTest::newRow("drive") << QStringLiteral("C:/outside.txt");
    QTest::newRow("drive relative") << QStringLiteral("C:outside.txt");
}

void TestArchiveExtraction::hostileEntryNames()
{
    QFETCH(QString, name);
    if (name.contains(QLatin1String("%1")))
        name = name.arg(m_scratch->path()); // absolute, yet inside the scratch folder
    QVERIFY(ZipFixture::write(m_zip, {{"index.html", Page}, {name, "evil"}, {"css/a.css", Style}}, "pw"));

    // The warning quotes the entry name exactly, so the expected text is built per row.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("extractArchive: refusing entry \"%1\" outside the "
                                                   "destination")
                                        .arg(name)));
    // The refused entry makes the whole call return false.
    QVERIFY(!extractArchive(m_zip, m_destination, QStringLiteral("pw"), QString()));
    // The other entries are extracted; nothing lands beside the destination.
    QCOMPARE(filesBelow(m_destination), QStringList({"css/a.css", "index.html"}));
    // Listing all of scratch shows outside.txt landed nowhere, including for the absolute row.
    QCOMPARE(filesBelow(m_scratch->path()),
             QStringList({"article.zip", "articleContent/css/a.css", "articleContent/index.html"}));
}

void TestArchiveExtraction::safeEntryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "index.html" << true;
    QTest::newRow("nested") << "css/a.css" << true;
    // Dots inside a name are not parent references.
    QTest::newRow("dots in a name") << "a..b/c..d.txt" << true;
    QTest::newRow("current folder") << "./a.txt" << true;
    QTest::newRow("folder") << "img/" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("parent") << "../a" << false;
    QTest::newRow("only parent") << ".." << false;
    QTest::newRow("inner parent") << "a/../../b" << false;
    QTest::newRow("backslash parent") << "a\\..\\..\\b" << false;
    QTest::newRow("root") << "/etc/passwd" << false;
    QTest::newRow("backslash root") << "\\Windows\\x" << false;
    QTest::newRow("drive") << "D:\\x" << false;
    // A colon later in a name is refused as well as a drive prefix.
    QTest::newRow("stream") << "a.txt:hidden" << false;
}

void TestArchiveExtraction::safeEntryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(isSafeEntryName(name), safe);
}

// Runs the suite with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestArchiveExtraction)
#include "test_archive_extraction.moc"
