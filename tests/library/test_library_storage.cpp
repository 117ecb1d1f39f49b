/*
 * Unit tests for the library's storage helpers: paths under the data directory, checks on article
 * ids and thumbnail URLs, routing downloads by MIME type, URL and redirect target, the shared
 * deleted-article list, and copyDevice. Most cases are data-driven, with a _data function feeding
 * rows to the test of the same name. init clears the data directory and the shared deleted list
 * before every test function, so no test sees another's leftovers. FailDevice is a write-only
 * QIODevice that accepts a fixed number of bytes, and it drives copyDevice's failure path.
 */
#include "app/Directories.h"
#include "library/DeletedArticleList.h"
#include "library/DeviceCopy.h"
#include "library/DownloadRoute.h"
#include "library/LibraryStorage.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
// Takes limit bytes, then refuses every write.
class FailDevice : public QIODevice
{
public:
    // The device opens itself write-only on construction, so copyDevice can write to it straight
    // away. readData returns -1 because only writing is exercised.
    explicit FailDevice(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }
    // Kept public so the test can check how many bytes got through.
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Accepts only what still fits under the limit, so a write can be partial. Example: with a
    // limit of 5000 and 4096 bytes already written, a 4096-byte write takes 904. The next write
    // computes taken as 0 and returns -1, which QIODevice reports as a write error.
    qint64 writeData(const char* data, qint64 size) override
    {
        const qint64 taken = qMin(size, m_limit - written.size());
        if (taken <= 0)
            return -1;
        written.append(data, int(taken));
        return taken;
    }

private:
    qint64 m_limit;
};

} // namespace

class TestLibraryStorage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void articlePaths();
    void safeArticleIds_data();
    void safeArticleIds();
    void thumbnailTargets_data();
    void thumbnailTargets();
    void routes_data();
    void routes();
    void redirects_data();
    void redirects();
    void deletedArticleList();
    void deletedArticleListTakesIdsLiterally();
    void copyDeviceCopiesEverything();
    void copyDeviceReportsWriteFailure();
};

// QtTest runs init before every test function. The shared deleted list is one instance, so without
// clear() its entries would carry from one test into the next.
void TestLibraryStorage::init()
{
    TestEnvironment::clearDataDirectory();
    DeletedArticleList::shared().clear();
}

void TestLibraryStorage::articlePaths()
{
    const QString data = dataDirectory();
    // The paths below are built by plain concatenation, so the data directory must end in a
    // separator.
    QVERIFY(data.endsWith(QDir::separator()));
    QCOMPARE(LibraryStorage::archivePath("42"), data + "42.zip");
    QCOMPARE(LibraryStorage::mediaPath("42"), data + "42.rar");
    QCOMPARE(LibraryStorage::sentencePath("42"), data + "42.bin");
    QCOMPARE(LibraryStorage::articleContentFolder(), data + "articleContent");
    // The double slash is part of the expected value, so any change in how the page path is joined
    // breaks this comparison.
    QCOMPARE(LibraryStorage::articlePagePath(), data + "articleContent//index.html");
    // Pins the archive password to a fixed literal.
    QCOMPARE(LibraryStorage::archivePassword(), QStringLiteral("PRAVneatTQW_#lomvad481"));
}

// Ids become file names in the data directory (archivePath("42") is data + "42.zip"). The rows
// reject an empty id, a single dot, a parent reference, either slash, a drive colon, a line break
// and an embedded NUL, while dots inside a name are allowed.
void TestLibraryStorage::safeArticleIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("safe");
    QTest::newRow("digits") << "42" << true;
    QTest::newRow("uuid") << "3f2b9c1e-7a4d-4e0b-9f6a-2d1c8b7e5a90" << true;
    QTest::newRow("inner dots") << "a..b" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("slash") << "../settings" << false;
    QTest::newRow("nested") << "a/b" << false;
    QTest::newRow("backslash") << "..\\x" << false;
    QTest::newRow("drive") << "C:x" << false;
    QTest::newRow("line break") << "4\n2" << false;
    // The literal is split so the NUL escape is not read together with the following 2 as one
    // octal escape; the length of 3 keeps the NUL inside the QString.
    QTest::newRow("zero") << QString::fromLatin1("4\0"
                                                 "2",
                                                 3)
                          << false;
}

void TestLibraryStorage::safeArticleIds()
{
    QFETCH(QString, id);
    QFETCH(bool, safe);
    QCOMPARE(LibraryStorage::isSafeArticleId(id), safe);
}

// Expected folder is the first segment after the first /pool/, in lower case, and the path is that
// folder, "//" and the rest in lower case without the query. Example: /pool/ab/CD12.JPG?v=3 gives
// ab and ab//cd12.jpg. Rows with empty expectations need an invalid target: no pool, an empty
// folder or file, or any .., backslash or colon.
void TestLibraryStorage::thumbnailTargets_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    QTest::newRow("query dropped, lower case") << "http://cdn.example/x/pool/ab/CD12.JPG?v=3"
                                               << "ab"
                                               << "ab//cd12.jpg";
    QTest::newRow("nested file") << "http://h/pool/Ch/2024/pic.png"
                                 << "ch"
                                 << "ch//2024/pic.png";
    QTest::newRow("first pool only") << "http://h/pool/a/pool/b.png"
                                     << "a"
                                     << "a//pool/b.png";
    QTest::newRow("no pool") << "http://h/images/ab/c.png"
                             << ""
                             << "";
    QTest::newRow("no folder") << "http://h/pool/c.png"
                               << ""
                               << "";
    QTest::newRow("empty file") << "http://h/pool/ab/"
                                << ""
                                << "";
    QTest::newRow("empty file with query") << "http://h/pool/ab/?v=1"
                                           << ""
                                           << "";
    QTest::newRow("empty folder") << "http://h/pool//c.png"
                                  << ""
                                  << "";
    QTest::newRow("parent folder") << "http://h/pool/../c.png"
                                   << ""
                                   << "";
    QTest::newRow("parent in file") << "http://h/pool/ab/../../../c.png"
                                    << ""
                                    << "";
    QTest::newRow("backslash") << "http://h/pool/ab/..\\..\\c.png"
                               << ""
                               << "";
    QTest::newRow("drive") << "http://h/pool/c:/c.png"
                           << ""
                           << "";
}

void TestLibraryStorage::thumbnailTargets()
{
    QFETCH(QString, url);
    QFETCH(QString, folder);
    QFETCH(QString, path);
    const LibraryStorage::ThumbnailTarget target = LibraryStorage::thumbnailTarget(url);
    // Only valid targets have their folder and path compared, and both are expected under the data
    // directory. Invalid rows are checked through isValid() alone.
    QCOMPARE(target.isValid(), !path.isEmpty());
    if (target.isValid()) {
        QCOMPARE(target.folder, dataDirectory() + folder);
        QCOMPARE(target.path, dataDirectory() + path);
    }
}

// Each row lists every route that should match, in the order l, s, m, i, z, so a row expecting z
// also proves the other four reject it. isMedia, isImage and isArchive see only the MIME type, so
// text/plain at an mp3 URL matches nothing. The sentence check is case-sensitive on the URL.
void TestLibraryStorage::routes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected"); // l: media link, s: sentence, m: media, i: image, z: archive
    QTest::newRow("media link") << "application/json; charset=utf-8"
                                << "http://h/api/v3/media/Mp3/42"
                                << "l";
    QTest::newRow("sentence") << "application/json"
                              << "https://h/api/v4/lumo/sentence/42"
                              << "s";
    QTest::newRow("sentence is case-sensitive") << "application/json"
                                                << "https://h/api/Sentence/42"
                                                << "";
    QTest::newRow("json elsewhere") << "application/json"
                                    << "http://h/api/user"
                                    << "";
    QTest::newRow("audio") << "audio/mpeg"
                           << "http://h/m.mp3"
                           << "m";
    QTest::newRow("video") << "video/mp4"
                           << "http://h/m.mp4"
                           << "m";
    QTest::newRow("image") << "image/jpeg"
                           << "http://h/pool/a/b.jpg"
                           << "i";
    QTest::newRow("zip") << "application/zip"
                         << "http://h/api/v4/lumo/archive/42?type=0"
                         << "z";
    QTest::newRow("x-zip") << "application/x-zip-compressed"
                           << "http://h/a.zip"
                           << "z";
    QTest::newRow("page") << "text/html"
                          << "file:///local/listen.html"
                          << "";
    QTest::newRow("text mentioning mp3") << "text/plain"
                                         << "http://h/mp3"
                                         << "";
}

void TestLibraryStorage::routes()
{
    QFETCH(QString, type);
    QFETCH(QString, url);
    QFETCH(QString, expected);
    // The letters are appended in the same fixed order as the expected column so the two strings
    // compare directly.
    QString routes;
    if (DownloadRoute::isMediaLink(type, url))
        routes += 'l';
    if (DownloadRoute::isSentenceData(type, url))
        routes += 's';
    if (DownloadRoute::isMedia(type))
        routes += 'm';
    if (DownloadRoute::isImage(type))
        routes += 'i';
    if (DownloadRoute::isArchive(type))
        routes += 'z';
    QCOMPARE(routes, expected);
}

// A query after .zip still makes an archive redirect, and only lower-case .mp3 counts as media.
// Other endings and an empty location give None.
void TestLibraryStorage::redirects_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("kind");
    QTest::newRow("archive") << "http://files/a/42.zip?sig=1" << int(DownloadRoute::Redirect::Archive);
    QTest::newRow("media") << "http://files/a/42.mp3" << int(DownloadRoute::Redirect::Media);
    QTest::newRow("upper case is not followed")
        << "http://files/a/42.MP3" << int(DownloadRoute::Redirect::None);
    QTest::newRow("other") << "http://files/a/42.mp4" << int(DownloadRoute::Redirect::None);
    QTest::newRow("none") << "" << int(DownloadRoute::Redirect::None);
}

void TestLibraryStorage::redirects()
{
    QFETCH(QString, location);
    QFETCH(int, kind);
    // The comparison uses int because the data column is int, which avoids registering the enum as
    // a test data type.
    QCOMPARE(int(DownloadRoute::redirectKind(location)), kind);
}

// Shows that the list keeps insertion order and that re-adding appends at the end, so 12 moves
// behind 5. It also shows that removing an id that is not present leaves the list unchanged and
// empty.
void TestLibraryStorage::deletedArticleList()
{
    DeletedArticleList& list = DeletedArticleList::shared();
    QVERIFY(list.isEmpty());
    list.add("7");
    list.add("12");
    list.add("5");
    QCOMPARE(list.text(), QStringLiteral("7,12,5"));
    list.remove("12");
    QCOMPARE(list.text(), QStringLiteral("7,5"));
    list.add("12");
    list.remove("7");
    QCOMPARE(list.text(), QStringLiteral("5,12"));
    list.remove("12");
    QCOMPARE(list.text(), QStringLiteral("5"));
    list.remove("5");
    QVERIFY(list.isEmpty());
    list.remove("5");
    QVERIFY(list.isEmpty());
}

// Adding the same id twice keeps both copies, so removal has to drop every copy. 12 surviving the
// removal of 1 shows removal matches whole ids, not prefixes or substrings.
void TestLibraryStorage::deletedArticleListTakesIdsLiterally()
{
    DeletedArticleList& list = DeletedArticleList::shared();
    list.add("12");
    list.add("1");
    list.add("a.c");
    list.add("1");
    list.remove("1"); // every entry 1, and only those
    QCOMPARE(list.text(), QStringLiteral("12,a.c"));
    list.remove("abc"); // "." is no wildcard
    list.remove(".*");
    QCOMPARE(list.text(), QStringLiteral("12,a.c"));
    list.remove("a.c");
    QCOMPARE(list.text(), QStringLiteral("12"));
}

void TestLibraryStorage::copyDeviceCopiesEverything()
{
    // 10,000 bytes must arrive unchanged in the output buffer, and copyDevice must return true.
    QByteArray source = QByteArray("0123456789").repeated(1000);
    QBuffer input(&source);
    QVERIFY(input.open(QIODevice::ReadOnly));
    QByteArray copy;
    QBuffer output(&copy);
    QVERIFY(output.open(QIODevice::WriteOnly));
    QVERIFY(copyDevice(&input, &output));
    QCOMPARE(copy, source);
}

void TestLibraryStorage::copyDeviceReportsWriteFailure()
{
    QByteArray source = QByteArray("0123456789").repeated(1000);
    QBuffer input(&source);
    QVERIFY(input.open(QIODevice::ReadOnly));
    // The output accepts only 5000 of the 10,000 bytes, so copyDevice must hit a failed write, log
    // a warning starting with "copyDevice: write failed" and return false. ignoreMessage also
    // fails the test if that warning never comes.
    FailDevice output(5000);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^copyDevice: write failed")));
    QVERIFY(!copyDevice(&input, &output));
    // Whatever chunk sizes copyDevice uses, no more than the limit can have been written.
    QVERIFY(output.written.size() <= 5000);
}

// No window is needed here, so the GUI-less test main is enough.
QTEST_GUILESS_MAIN(TestLibraryStorage)
#include "test_library_storage.moc"
