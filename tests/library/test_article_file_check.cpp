/*
 * Checks the file validators in ArticleFileCheck, and LibraryStorage::isArticleComplete, against
 * media, zip archive and enciphered sentence files built byte by byte in memory. Helpers assemble
 * minimal MP3, MP4, Ogg, WAV and zip bodies. Each data-driven test writes one body to the article
 * path for id "7" and compares the validator's verdict with the expected flag. init runs before
 * every row and leaves an empty data directory, so no file carries over between rows. Truncated,
 * mislabelled and wrongly enciphered variants cover the failure side, and completeArticle checks
 * that all three files must pass together.
 */
#include "ZipFixture.h"

#include "app/Directories.h"
#include "library/ArticleFileCheck.h"
#include "library/LibraryStorage.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QtTest>

namespace {
// Writes value as four big-endian bytes, the byte order of the MP4 box sizes below.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Four little-endian bytes, as the RIFF chunk sizes below need.
QByteArray littleEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// MPEG-1 layer III frames at 128 kb/s, 44.1 kHz: 417 bytes each (418 when padded).
QByteArray mpegFrames(int count)
{
    QByteArray frames;
    // Every third frame (i = 2, 5, 8, ...) uses the padded header and one extra body byte. So 12
    // frames make 8 × 417 + 4 × 418 = 5008 bytes, and a cut anywhere but a frame edge leaves a
    // partial frame.
    for (int i = 0; i < count; ++i) {
        const bool padded = i % 3 == 2;
        frames += QByteArray(padded ? "\xFF\xFB\x92\x00" : "\xFF\xFB\x90\x00", 4);
        frames += QByteArray(padded ? 414 : 413, char(0x55));
    }
    return frames;
}

// Ten header bytes plus twenty zero bytes, 30 bytes in all; the media row cut at 25 bytes ends
// inside it.
QByteArray id3Tag()
{
    // ID3v2.4 with a synchsafe size of 20 bytes of padding.
    return QByteArray("ID3\x04\x00\x00\x00\x00\x00\x14", 10) + QByteArray(20, '\0');
}

// Builds an ISO media box: a four-byte big-endian size that counts its own eight header bytes,
// then the four-character type, then the content. For example, 100 bytes of content give a size
// field of 108.
QByteArray box(const char* type, const QByteArray& content)
{
    return bigEndian(quint32(8 + content.size())) + QByteArray(type, 4) + content;
}

// Builds an ftyp box, an optional moov box wrapping an mvhd box, then a 5000-byte mdat box.
// Leaving out moov gives a file whose boxes are all complete, yet the test expects it to fail.
QByteArray mp4(bool withMovie = true)
{
    return box("ftyp", "isom\0\0\x02\0isom") +
           (withMovie ? box("moov", box("mvhd", QByteArray(100, 1))) : "") + box("mdat", QByteArray(5000, 2));
}

// Builds one Ogg page: the capture pattern and version byte, the header-type flags, then zeroed
// granule position, serial number, sequence number and checksum. One segment follows, whose lacing
// value is the data size, so data must stay under 256 bytes. The valid ogg row expects pages with
// a zero checksum field to pass.
QByteArray oggPage(quint8 flags, const QByteArray& data)
{
    QByteArray page("OggS\0", 5);
    page += char(flags);
    page += QByteArray(8 + 4 + 4 + 4, '\0');
    page += char(1);
    page += char(data.size());
    return page + data;
}

// Builds a RIFF/WAVE file with a 16-byte fmt chunk and a data chunk of two bytes per sample. For
// 100 samples, fmt is 24 bytes and data 208, so the RIFF size field is 4 + 24 + 208 = 236 and the
// file is 244 bytes. The wav cut row, at 60 bytes, ends 16 bytes into the samples.
QByteArray wave(int samples)
{
    QByteArray format = QByteArray("fmt ") + littleEndian(16) + QByteArray(16, 1);
    QByteArray data = QByteArray("data") + littleEndian(quint32(samples * 2)) + QByteArray(samples * 2, 3);
    return QByteArray("RIFF") + littleEndian(quint32(4 + format.size() + data.size())) + "WAVE" + format +
           data;
}

// A minimal sentence document with the uuid, start_times and sentences members; the rows below
// show that dropping sentences or cutting the text makes it fail.
QByteArray sentenceJson()
{
    return QByteArrayLiteral(
        R"({"uuid":"7","start_times":[300],"sentences":[{"start_ms":300,"text":"Hola"}]})");
}

QByteArray zipArchive(const QList<ZipFixture::Entry>& entries, const QByteArray& password)
{
    return ZipFixture::build(entries, password);
}

QByteArray articlePassword()
{
    return LibraryStorage::archivePassword().toLatin1();
}

// Creates any missing parent folders first, and returns true only when the file opened and every
// byte was written.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}
} // namespace

class TestArticleFileCheck : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void media_data();
    void media();
    void archive_data();
    void archive();
    void sentence_data();
    void sentence();
    void sampleContent();
    void extractionLimit();
    void completeArticle();
};

void TestArticleFileCheck::init()
{
    // Each test row gets a fresh, existing data directory, so the article paths for id 7 never
    // hold a file from a previous row.
    TestEnvironment::clearDataDirectory();
    QVERIFY(QDir().mkpath(dataDirectory()));
}

void TestArticleFileCheck::media_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    // A 30-byte tag followed by 5008 bytes of frames. The ID3v1 row appends a 128-byte trailer
    // ("TAG" plus 125 spaces), and the mid-frame row drops the last 100 bytes, which ends inside
    // the final frame.
    const QByteArray mp3 = id3Tag() + mpegFrames(12);
    QTest::newRow("mp3 with ID3") << mp3 << true;
    QTest::newRow("mp3 without tag") << mpegFrames(5) << true;
    QTest::newRow("mp3 with ID3v1 trailer") << mp3 + "TAG" + QByteArray(125, ' ') << true;
    QTest::newRow("mp3 cut mid-frame") << mp3.left(mp3.size() - 100) << false;
    QTest::newRow("mp3 cut inside the tag") << mp3.left(25) << false;
    QTest::newRow("ID3 tag only") << id3Tag() << false;
    QTest::newRow("one byte") << QByteArray("\xFF", 1) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("text") << QByteArray("not audio") << false;
    QTest::newRow("html") << QByteArray("<html><body>502 Bad Gateway</body></html>") << false;
    // A zip is rejected as media even though it is a well-formed file of another kind.
    QTest::newRow("zip") << zipArchive({{"index.html", "x"}}, QByteArray()) << false;
    QTest::newRow("adts aac") << QByteArray("\xFF\xF1\x50\x80\x01\x3F\xFC", 7) + QByteArray(2, 0) << true;
    QTest::newRow("mp4") << mp4() << true;
    // Drops ten bytes from the end of the mdat box, so its size field promises more than the file
    // holds.
    QTest::newRow("mp4 cut") << mp4().left(mp4().size() - 10) << false;
    QTest::newRow("mp4 without movie box") << mp4(false) << false;
    QTest::newRow("ogg") << oggPage(0x02, "abc") + oggPage(0x04, "defghij") << true;
    // Cutting two bytes from the last page leaves its lacing value larger than the data that
    // follows it.
    QTest::newRow("ogg cut") << QByteArray(oggPage(0x02, "abc") + oggPage(0x04, "defghij")).chopped(2)
                             << false;
    QTest::newRow("ogg without end of stream") << oggPage(0x02, "abc") << false;
    QTest::newRow("wav") << wave(100) << true;
    QTest::newRow("wav cut") << wave(100).left(60) << false;
    // The metadata block header's length field matches the 34 zero bytes after it; the cut row
    // keeps only 20 of them.
    QTest::newRow("flac") << QByteArray("fLaC\x80\0\0\x22", 8) + QByteArray(34, 0) + "\xFF\xF8" << true;
    QTest::newRow("flac header cut") << QByteArray("fLaC\x80\0\0\x22", 8) + QByteArray(20, 0) << false;
}

void TestArticleFileCheck::media()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    // Every row reuses the media path for id 7; writeFile truncates whatever an earlier write left
    // there.
    const QString path = LibraryStorage::mediaPath(QStringLiteral("7"));
    QVERIFY(writeFile(path, content));
    QCOMPARE(ArticleFileCheck::isValidMediaFile(path), valid);
}

void TestArticleFileCheck::archive_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    // Two entries enciphered with the library's archive password. The later rows vary one property
    // at a time: no password, a different password, a missing or nested index.html, or truncation.
    const QByteArray good = zipArchive({{"index.html", "<p>7</p>"}, {"css/a.css", "p{}"}}, articlePassword());
    QTest::newRow("article archive") << good << true;
    QFile infoZip(TestEnvironment::dataPath(QStringLiteral("library/info-zip-article.zip")));
    QVERIFY(infoZip.open(QIODevice::ReadOnly));
    QTest::newRow("made by Info-ZIP") << infoZip.readAll() << true;
    // An archive with no encryption passes, while one enciphered with another password fails.
    QTest::newRow("without password") << zipArchive({{"index.html", "<p>7</p>"}}, QByteArray()) << true;
    QTest::newRow("other password") << zipArchive({{"index.html", "<p>7</p>"}}, "other") << false;
    QTest::newRow("no index.html") << zipArchive({{"page.html", "<p>7</p>"}}, articlePassword()) << false;
    // index.html must sit at the archive root; the same name inside a folder does not count.
    QTest::newRow("index.html in a folder")
        << zipArchive({{"a/index.html", "<p>7</p>"}}, articlePassword()) << false;
    QTest::newRow("cut") << good.left(good.size() / 2) << false;
    // Losing only five trailing bytes is enough to fail.
    QTest::newRow("cut before the directory end") << good.chopped(5) << false;
    QTest::newRow("nine bytes of text") << QByteArray("not a zip") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QByteArray damaged = good;
    damaged[40] = char(damaged.at(40) ^ 0x5A); // inside the enciphered page
    QTest::newRow("damaged page") << damaged << false;
}

void TestArticleFileCheck::archive()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    const QString path = LibraryStorage::archivePath(QStringLiteral("7"));
    QVERIFY(writeFile(path, content));
    QCOMPARE(ArticleFileCheck::isValidArchive(path), valid);
}

void TestArticleFileCheck::sentence_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("valid");
    // Rows built with this cipher are what the sentence path should hold. The withoutHash cipher
    // below uses the same key but a FileCipher built from the key alone, and its output must fail.
    FileCipher cipher = LibraryStorage::sentenceFileCipher();
    QTest::newRow("sentence data") << cipher.encrypt(sentenceJson()) << true;
    QFile fixture(TestEnvironment::dataPath(QStringLiteral("library/sentence.bin")));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QTest::newRow("fixture") << fixture.readAll() << true;
    QTest::newRow("half of it") << cipher.encrypt(sentenceJson().left(30)) << false;
    QTest::newRow("html") << cipher.encrypt(QByteArray("<html>error</html>")) << false;
    QTest::newRow("json without sentences") << cipher.encrypt(QByteArray(R"({"error":"busy"})")) << false;
    QTest::newRow("json array") << cipher.encrypt(QByteArray("[]")) << false;
    QTest::newRow("empty") << cipher.encrypt(QByteArray()) << false;
    const QByteArray whole = cipher.encrypt(sentenceJson());
    QTest::newRow("cut file") << whole.left(whole.size() - 3) << false;
    FileCipher withoutHash(LibraryStorage::sentenceFileKey());
    QTest::newRow("no hash") << withoutHash.encrypt(sentenceJson()) << false;
    // Unenciphered JSON fails, so the check requires the enciphered form.
    QTest::newRow("plain json") << sentenceJson() << false;
}

void TestArticleFileCheck::sentence()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, valid);
    const QString path = LibraryStorage::sentencePath(QStringLiteral("7"));
    QVERIFY(writeFile(path, file));
    QCOMPARE(ArticleFileCheck::isValidSentenceFile(path), valid);
}

// The sample service's real files pass, and every one of them cut short fails.
void TestArticleFileCheck::sampleContent()
{
#ifndef MIRAVELA_SERVICE_CONTENT
    QSKIP("Built without the sample service");
#else
    // MIRAVELA_SERVICE_CONTENT names a folder of real service files. Media are listed from its
    // root and its media folder, archives and sentences from their own folders, and each list must
    // be non-empty so the loops below cannot all be skipped.
    const QDir content(QStringLiteral(MIRAVELA_SERVICE_CONTENT));
    const QStringList media = content.entryList({"*.mp3", "*.mp4"}, QDir::Files) +
                              QDir(content.filePath("media")).entryList({"*.mp3", "*.mp4"}, QDir::Files);
    const QStringList archives = QDir(content.filePath("archives")).entryList({"*.zip"}, QDir::Files);
    const QStringList sentences = QDir(content.filePath("sentences")).entryList({"*.json"}, QDir::Files);
    QVERIFY(!media.isEmpty());
    QVERIFY(!archives.isEmpty());
    QVERIFY(!sentences.isEmpty());
    // Every media and archive sample is copied to this one media path; the archive check is called
    // on this path too.
    const QString copy = LibraryStorage::mediaPath(QStringLiteral("7"));
    // Writes the whole file and expects it to pass, then two thirds of it and expects a failure. A
    // failed QVERIFY here returns from the lambda only, so the loops carry on to the next file
    // while the test stays marked as failed.
    auto check = [&](const QString& source, auto isValid) {
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(writeFile(copy, bytes) && isValid(copy), qPrintable(source));
        QVERIFY2(writeFile(copy, bytes.left(bytes.size() * 2 / 3)) && !isValid(copy), qPrintable(source));
    };
    for (const QString& name : media)
        check(content.filePath("media/" + name), ArticleFileCheck::isValidMediaFile);
    for (const QString& name : archives)
        check(content.filePath("archives/" + name), ArticleFileCheck::isValidArchive);
    for (const QString& name : sentences) {
        QFile file(content.filePath("sentences/" + name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray json = file.readAll();
        // Sentence samples are plain JSON and go straight to isSentenceJson, with no file written
        // and no enciphering.
        QVERIFY2(ArticleFileCheck::isSentenceJson(json), qPrintable(name));
        QVERIFY(!ArticleFileCheck::isSentenceJson(json.left(json.size() / 2)));
    }
#endif
}

void TestArticleFileCheck::extractionLimit()
{
    using namespace ArticleFileCheck;
    // A 1000-byte size gets RatioFreeBytes, one mebibyte gets MaximumCompressionRatio times its
    // size, and one gibibyte gets MaximumExtractedBytes.
    QCOMPARE(ArticleFileCheck::extractionLimit(1000), RatioFreeBytes);
    QCOMPARE(ArticleFileCheck::extractionLimit(1024 * 1024), MaximumCompressionRatio * 1024 * 1024);
    QCOMPARE(ArticleFileCheck::extractionLimit(1024ll * 1024 * 1024), MaximumExtractedBytes);
}

void TestArticleFileCheck::completeArticle()
{
    FileCipher cipher = LibraryStorage::sentenceFileCipher();
    const QString id = QStringLiteral("7");
    // The article is incomplete with no files, still incomplete with only archive and media, and
    // complete only once the enciphered sentence file joins them.
    QVERIFY(!LibraryStorage::isArticleComplete(id));
    QVERIFY(writeFile(LibraryStorage::archivePath(id),
                      zipArchive({{"index.html", "<p>7</p>"}}, articlePassword())));
    QVERIFY(writeFile(LibraryStorage::mediaPath(id), id3Tag() + mpegFrames(3)));
    QVERIFY(!LibraryStorage::isArticleComplete(id));
    QVERIFY(writeFile(LibraryStorage::sentencePath(id), cipher.encrypt(sentenceJson())));
    QVERIFY(LibraryStorage::isArticleComplete(id));

    // Any one file that fails its check makes the article incomplete again.
    QVERIFY(writeFile(LibraryStorage::mediaPath(id), id3Tag() + mpegFrames(3).chopped(1)));
    QVERIFY(!LibraryStorage::isArticleComplete(id));
    // Restores valid media so the next failure can only come from the archive, which is now just
    // the four-byte zip local header signature.
    QVERIFY(writeFile(LibraryStorage::mediaPath(id), id3Tag() + mpegFrames(3)));
    QVERIFY(writeFile(LibraryStorage::archivePath(id), "PK\x03\x04"));
    QVERIFY(!LibraryStorage::isArticleComplete(id));
    // An empty id is never complete.
    QVERIFY(!LibraryStorage::isArticleComplete(QString()));
}

QTEST_GUILESS_MAIN(TestArticleFileCheck)
#include "test_article_file_check.moc"
