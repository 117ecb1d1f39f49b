/*
 * Tests LibraryOperations, which relays library actions to web pages as JavaScript snippets,
 * deletes article files, extracts article archives and deciphers sentence files, exports media
 * through a save dialog and switches a view between local and online pages. Before each test, init
 * clears the data directory and the shared deleted-article list and installs three RecordingFrame
 * objects as the main, data and paragraph frames of PageFrames, so each test can compare the
 * snippets each frame received. cleanup detaches the frames and clears the library-ready flag so
 * no test inherits another's state. Export tests set SaveFileDialog's next answer before calling
 * and read its last request afterwards.
 */
#include "ZipFixture.h"

#include "app/Directories.h"
#include "app/Settings.h"
#include "bridge/PageFrames.h"
#include "library/ArticleFileCheck.h"
#include "library/DeletedArticleList.h"
#include "library/LibraryOperations.h"
#include "library/LibraryStorage.h"
#include "library/SaveFileDialog.h"
#include "support/RecordingFrame.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

namespace {
// Milliseconds the QTRY macros wait for a web view to finish loading.
constexpr int Timeout = 15000;
// Returned by saveExportFile when reading the source or writing the target fails; compared
// verbatim.
const QString ExportFailed = QStringLiteral("文件导出失败，请尝试重新下载后导出。");

// Creates missing parent folders first, so fixtures such as "ab/cd.jpg" can be written. A failed
// QVERIFY returns only from this helper, so the test records the failure but the caller carries
// on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// Returns an empty array for a missing or unreadable file, so a comparison against expected
// content fails instead of throwing.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Uses the same cipher LibraryStorage uses for sentence files, so getFileContent with type "lrc"
// can decipher the result.
QByteArray enciphered(const QByteArray& plain)
{
    FileCipher cipher = LibraryStorage::sentenceFileCipher();
    return cipher.encrypt(plain);
}
} // namespace

class TestLibraryOperations : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void recordRelays();
    void deleteArticle();
    void deleteRefusesUnsafeId();
    void deletedArticleHistory();
    void saveData();
    void zipDir();
    void articleContent();
    void articleContentOfMissingArchive();
    void failedExtraction_data();
    void failedExtraction();
    void sentenceContent();
    void sentenceContentErrors_data();
    void sentenceContentErrors();
    void otherContentTypes();
    void textFileLineEnds();
    void exportNames_data();
    void exportNames();
    void exportCopiesAndRemembersFolder();
    void exportCancelled();
    void exportFailureKeepsExistingTarget();
    void exportFromFileUrl();
    void pageSwitches();
    void pageSwitchesNeedAView();

private:
    // Their snippets lists hold, in order, what LibraryOperations evaluated in each frame.
    std::unique_ptr<RecordingFrame> m_main;
    std::unique_ptr<RecordingFrame> m_data;
    std::unique_ptr<RecordingFrame> m_paragraph;
    // Holds export targets and text files; a new one replaces it in every init, which removes the
    // previous folder.
    std::unique_ptr<QTemporaryDir> m_scratch;
};

void TestLibraryOperations::init()
{
    // A fresh data directory and an empty deleted list keep the tests independent of their order.
    TestEnvironment::clearDataDirectory();
    DeletedArticleList::shared().clear();
    m_main = std::make_unique<RecordingFrame>();
    m_data = std::make_unique<RecordingFrame>();
    m_paragraph = std::make_unique<RecordingFrame>();
    PageFrames::setMainFrame(m_main.get());
    PageFrames::setDataFrame(m_data.get());
    PageFrames::setParagraphFrame(m_paragraph.get());
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
}

void TestLibraryOperations::cleanup()
{
    PageFrames::setMainFrame(nullptr);
    PageFrames::setDataFrame(nullptr);
    PageFrames::setParagraphFrame(nullptr);
    // Reset because pageSwitches and pageSwitchesNeedAView leave the flag set or cleared.
    PageFrames::setLibraryReady(false);
}

void TestLibraryOperations::recordRelays()
{
    // Holds non-ASCII text and escaped quotes, which could end a JavaScript string literal if sent
    // as is.
    const QString record = QStringLiteral("{\"title\":\"¿Qué \\\"tal\\\"?\"}");
    LibraryOperations::updateArticleData(QStringLiteral("42"), record);
    LibraryOperations::deleteChannelData(QStringLiteral("c'1"));
    LibraryOperations::getDataFinished(QStringLiteral("download"));
    // The record is sent as Base64 of its UTF-8 bytes, whereas the channel id is only escaped, its
    // quote becoming \'. getDataFinished goes to the main frame instead, guarded by a check that
    // window.downloadData exists.
    QCOMPARE(m_data->snippets, QStringList({QStringLiteral("ListenDb.updateArticleData('42', '%1');")
                                                .arg(QString::fromLatin1(record.toUtf8().toBase64())),
                                            "ListenDb.deleteChannelData('c\\'1');"}));
    QCOMPARE(m_main->snippets,
             QStringList({"if(window.downloadData){downloadData.getDataFinished('download');}"}));
}

void TestLibraryOperations::deleteArticle()
{
    // Article 42 in three suffixes, plus files that must survive: "421.zip" shares the id as a
    // prefix, "ab/cd.jpg" sits in a sub folder, and articleContent is the extraction folder.
    for (const QString name : {"42.zip", "42.rar", "42.bin", "421.zip", "ab/cd.jpg"})
        writeFile(dataDirectory() + name, "x");
    writeFile(dataDirectory() + "articleContent/index.html", "page");

    // deleteArticleData both tells the data page and removes the files whose base name is exactly
    // the id.
    LibraryOperations::deleteArticleData(QStringLiteral("42"), QStringLiteral("c1"));
    QCOMPARE(m_data->snippets, QStringList({"ListenDb.deleteArticleData('42', 'c1');"}));
    for (const QString name : {"42.zip", "42.rar", "42.bin"})
        QVERIFY2(!QFileInfo::exists(dataDirectory() + name), qPrintable(name));
    for (const QString name : {"421.zip", "ab/cd.jpg", "articleContent/index.html"})
        QVERIFY2(QFileInfo::exists(dataDirectory() + name), qPrintable(name));

    // Partly present or absent files are no error.
    writeFile(dataDirectory() + "7.rar", "x");
    // Called twice while only the .rar exists; neither call fails, and the snippet count staying
    // at 1 shows deleteDiskArticleData sends nothing to a page.
    LibraryOperations::deleteDiskArticleData(QStringLiteral("7"));
    LibraryOperations::deleteDiskArticleData(QStringLiteral("7"));
    QVERIFY(!QFileInfo::exists(dataDirectory() + "7.rar"));
    QCOMPARE(m_data->snippets.size(), 1);

    // Deleting a channel touches no files on disk.
    LibraryOperations::deleteChannelData(QStringLiteral("c1"));
    QVERIFY(QFileInfo::exists(dataDirectory() + "ab/cd.jpg"));
}

void TestLibraryOperations::deleteRefusesUnsafeId()
{
    // A file one level above the data directory, which a "../keep" id would reach.
    const QString outside = QDir(dataDirectory() + "..").absolutePath();
    writeFile(outside + "/keep.zip", "x");
    writeFile(dataDirectory() + "settings.ini", "[General]\n");
    writeFile(dataDirectory() + "sub/keep.bin", "x");
    const QStringList refused = {"../keep", "sub/keep", "..", ""};
    // Ids with a separator, the parent name or nothing at all are refused with a warning. QTest
    // fails if an ignored message never arrives, so each warning is required.
    for (const QString& id : refused) {
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Refusing to delete files of article id \"%1\": "
                                                       "it does not name a file in the data directory")
                                            .arg(id)));
        LibraryOperations::deleteDiskArticleData(id);
    }
    QVERIFY(QFileInfo::exists(outside + "/keep.zip"));
    QVERIFY(QFileInfo::exists(dataDirectory() + "sub/keep.bin"));
    // No file was removed, not even by the empty id.
    QVERIFY(QFileInfo::exists(dataDirectory() + "settings.ini"));
}

void TestLibraryOperations::deletedArticleHistory()
{
    // With no ids listed, historyLoaded sends nothing at all.
    LibraryOperations::historyLoaded();
    QVERIFY(m_main->snippets.isEmpty());

    // Ids are joined with commas in the order they were added: "7,12,5", then "7,5" after removing
    // 12, then "5" after removing 7.
    for (const QString id : {"7", "12", "5"})
        LibraryOperations::setDeleteArticleId(id);
    LibraryOperations::historyLoaded();
    LibraryOperations::delDownloadArticleId(QStringLiteral("12"));
    LibraryOperations::historyLoaded();
    LibraryOperations::delDownloadArticleId(QStringLiteral("7"));
    LibraryOperations::historyLoaded();
    QCOMPARE(m_main->snippets, QStringList({"historyChannel.setDeletedArticleId('7,12,5');",
                                            "historyChannel.setDeletedArticleId('7,5');",
                                            "historyChannel.setDeletedArticleId('5');"}));

    // An id inside a longer one, or with pattern characters, is taken as it is.
    m_main->snippets.clear();
    DeletedArticleList::shared().clear();
    // Trace: the list is 12,1,a+b; removing "1" leaves 12,a+b because only whole ids match;
    // removing "a+" matches nothing, so it is no regular expression; the list sent is "12,a+b".
    // After the last two removals the list is empty and historyLoaded sends nothing.
    for (const QString id : {"12", "1", "a+b"})
        LibraryOperations::setDeleteArticleId(id);
    LibraryOperations::delDownloadArticleId(QStringLiteral("1"));
    LibraryOperations::delDownloadArticleId(QStringLiteral("a+"));
    LibraryOperations::historyLoaded();
    LibraryOperations::delDownloadArticleId(QStringLiteral("a+b"));
    LibraryOperations::delDownloadArticleId(QStringLiteral("12"));
    LibraryOperations::historyLoaded(); // empty again: nothing sent
    QCOMPARE(m_main->snippets, QStringList({"historyChannel.setDeletedArticleId('12,a+b');"}));
}

void TestLibraryOperations::saveData()
{
    // Each value goes both to the data page's setData and the paragraph's saveState, with its
    // quote escaped in both.
    LibraryOperations::saveData(QStringLiteral("hasTranslation"), QStringLiteral("true"));
    LibraryOperations::saveData(QStringLiteral("note"), QStringLiteral("it's"));
    QCOMPARE(m_data->snippets,
             QStringList({"setData('hasTranslation', 'true');", "setData('note', 'it\\'s');"}));
    QCOMPARE(m_paragraph->snippets, QStringList({"paragraph.saveState('hasTranslation', 'true');",
                                                 "paragraph.saveState('note', 'it\\'s');"}));
}

void TestLibraryOperations::zipDir()
{
    LibraryOperations::getZipDir();
    // The page gets the data directory without its trailing separator; chopped(1) relies on
    // dataDirectory() ending in one.
    const QString directory = dataDirectory().chopped(1);
    QVERIFY(!directory.endsWith(QDir::separator()));
    QCOMPARE(m_main->snippets, QStringList({QStringLiteral("setZipDir('%1');").arg(directory)}));
}

void TestLibraryOperations::articleContent()
{
    // The CRLF inside the page must come back as a bare LF.
    const QByteArray page = QStringLiteral("<html><body>Artículo\r\nsegunda línea</body></html>").toUtf8();
    // Built with the password from LibraryStorage; entries besides index.html are extracted into
    // the articleContent folder.
    writeFile(LibraryStorage::archivePath("42"),
              ZipFixture::build({{"index.html", page}, {"css/a.css", "h1{}"}},
                                LibraryStorage::archivePassword().toLatin1()));
    QCOMPARE(LibraryOperations::getFileContent("42", "article"),
             QStringLiteral("<html><body>Artículo\nsegunda línea</body></html>"));
    QCOMPARE(readFile(dataDirectory() + "articleContent/css/a.css"), QByteArray("h1{}"));

    // Extracted again at every call.
    writeFile(LibraryStorage::archivePath("43"),
              ZipFixture::build({{"index.html", "<p>43</p>"}}, LibraryStorage::archivePassword().toLatin1()));
    // Article 43 replaces the extracted content, and reading 42 again gives its own page back, so
    // nothing is cached between calls.
    QCOMPARE(LibraryOperations::getFileContent("43", "article"), QStringLiteral("<p>43</p>"));
    QCOMPARE(LibraryOperations::getFileContent("42", "article").left(12), QStringLiteral("<html><body>"));
}

void TestLibraryOperations::articleContentOfMissingArchive()
{
    // Two warnings in order: extraction cannot open the archive, then getFileContent reports the
    // failure and answers "error".
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^extractArchive: cannot open")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^getFileContent: the archive of")));
    QCOMPARE(LibraryOperations::getFileContent("42", "article"), QStringLiteral("error"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^getFileContent: article id")));
    // An id holding a path is refused before any extraction, with its own warning.
    QCOMPARE(LibraryOperations::getFileContent("../42", "article"), QStringLiteral("error"));
}

void TestLibraryOperations::failedExtraction_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("warning");
    const QByteArray password = LibraryStorage::archivePassword().toLatin1();
    QList<ZipFixture::Entry> many;
    // One entry over MaximumArchiveEntries; the warning text below ties the row to a limit of
    // 1000.
    for (int i = 0; i <= ArticleFileCheck::MaximumArchiveEntries; ++i)
        many.append({QStringLiteral("p%1.css").arg(i), "p{}"});
    // Zeros shrink a thousandfold: 17 MB from an archive of some 17 KB.
    const QByteArray zeros(int(ArticleFileCheck::RatioFreeBytes) + 1024 * 1024, '\0');

    QTest::newRow("too many entries")
        << ZipFixture::build(many, password) << "holds 1001 entries, more than 1000";
    QTest::newRow("inflates too far")
        << ZipFixture::build({{"index.html", "<p>43</p>"}, {"pad.bin", zeros}}, password)
        << "declares 17825801 bytes, more than 16777216";
    // The pattern escapes the parentheses and accepts any integer error code.
    QTest::newRow("wrong password") << ZipFixture::build({{"index.html", "<p>43</p>"}}, "other")
                                    << "testRead\\(\\): file.getFileName\\(\\): -?\\d+";
    // "css" as a file leaves no folder for css/a.css: a write that fails, like a full disk.
    QTest::newRow("entry cannot be written")
        << ZipFixture::build({{"index.html", "<p>43</p>"}, {"css", "x"}, {"css/a.css", "p{}"}}, password)
        << "cannot write .*css/a.css";
}

// A failed extraction answers "error" and leaves nothing of the article opened before.
void TestLibraryOperations::failedExtraction()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, warning);
    // Article 42 is extracted first, so there is earlier content that the failure must remove.
    writeFile(LibraryStorage::archivePath("42"),
              ZipFixture::build({{"index.html", "<p>42</p>"}}, LibraryStorage::archivePassword().toLatin1()));
    QCOMPARE(LibraryOperations::getFileContent("42", "article"), QStringLiteral("<p>42</p>"));

    writeFile(LibraryStorage::archivePath("43"), archive);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^getFileContent: the archive of article \"43\"")));
    QCOMPARE(LibraryOperations::getFileContent("43", "article"), QStringLiteral("error"));
    // Neither the previous page nor the content folder survives, so a stale article cannot be
    // shown for 43.
    QVERIFY(!QFileInfo::exists(LibraryStorage::articlePagePath()));
    QVERIFY(!QFileInfo::exists(LibraryStorage::articleContentFolder()));
}

void TestLibraryOperations::sentenceContent()
{
    const QByteArray json = QStringLiteral("{\"es\":\"¿Qué tal?\",\"zh\":\"你好\"}").toUtf8();
    writeFile(LibraryStorage::sentencePath("42"), enciphered(json));
    // The deciphered JSON comes back unchanged as UTF-8 text.
    QCOMPARE(LibraryOperations::getFileContent("42", "lrc"), QString::fromUtf8(json));

    // Text ends at the first zero byte.
    writeFile(LibraryStorage::sentencePath("43"), enciphered(QByteArray("{}\0tail", 7)));
    QCOMPARE(LibraryOperations::getFileContent("43", "lrc"), QStringLiteral("{}"));

    // A stored fixture file shows that files not produced by enciphered() here decipher too.
    QFile fixture(TestEnvironment::dataPath(QStringLiteral("library/sentence.bin")));
    QVERIFY(fixture.copy(LibraryStorage::sentencePath("44")));
    QVERIFY(LibraryOperations::getFileContent("44", "lrc").contains(QStringLiteral("¿Cómo estás?")));
}

void TestLibraryOperations::sentenceContentErrors_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("warning");
    QByteArray damaged = enciphered("{\"a\":1}");
    // Flips the lowest bit of the last byte, so the integrity check fails.
    damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 1);
    // Key 1 with a hash: only the key differs from the real cipher.
    FileCipher otherKey(1);
    otherKey.setIntegrityMode(FileCipher::IntegrityHash);
    // The right key, without a hash integrity mode set.
    FileCipher withoutHash(LibraryStorage::sentenceFileKey());
    // A missing file answers "error", while a present file that cannot be deciphered answers an
    // empty string; "too short" and "empty" do so without any warning.
    QTest::newRow("missing") << QByteArray() << false << "error"
                             << "";
    QTest::newRow("damaged") << damaged << true << ""
                             << "FileCipher: integrity check failed.";
    QTest::newRow("other key") << otherKey.encrypt(QByteArray("{}")) << true << ""
                               << "FileCipher: integrity check failed.";
    QTest::newRow("no hash") << withoutHash.encrypt(QByteArray("{}")) << true << ""
                             << "FileCipher: the text carries no hash; refused.";
    QTest::newRow("not a cipher text") << QByteArray("{\"a\":1}") << true << ""
                                       << "Invalid version or not a cyphertext.";
    QTest::newRow("too short") << QByteArray("\x03\x05") << true << ""
                               << "";
    QTest::newRow("empty") << QByteArray() << true << ""
                           << "";
}

void TestLibraryOperations::sentenceContentErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, present);
    QFETCH(QString, expected);
    QFETCH(QString, warning);
    if (present)
        writeFile(LibraryStorage::sentencePath("42"), content);
    // An empty warning column means no message is expected.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QCOMPARE(LibraryOperations::getFileContent("42", "lrc"), expected);
}

void TestLibraryOperations::otherContentTypes()
{
    writeFile(dataDirectory() + "articleContent/index.html", "page");
    // Only the exact types "article" and "lrc" are accepted; even with an extracted page present,
    // "mp3" and the differently cased "Article" answer "error".
    QCOMPARE(LibraryOperations::getFileContent("42", "mp3"), QStringLiteral("error"));
    QCOMPARE(LibraryOperations::getFileContent("42", "Article"), QStringLiteral("error"));
}

void TestLibraryOperations::textFileLineEnds()
{
    const QString path = m_scratch->filePath("text.html");
    // readTextFile converts only CRLF pairs to LF.
    writeFile(path, "uno\r\ndos\rtres\nfin"); // CRLF ends a line, a lone CR does not
    QCOMPARE(LibraryOperations::readTextFile(path), QStringLiteral("uno\ndos\rtres\nfin"));
    // As with sentence files, text ends at the first zero byte.
    writeFile(path, QByteArray("antes\0despues", 13));
    QCOMPARE(LibraryOperations::readTextFile(path), QStringLiteral("antes"));
    // A missing file answers "error" from both readers.
    QCOMPARE(LibraryOperations::readTextFile(m_scratch->filePath("missing.html")), QStringLiteral("error"));
    QCOMPARE(LibraryOperations::readCipherFile(m_scratch->filePath("missing.bin")), QStringLiteral("error"));
}

void TestLibraryOperations::exportNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("video");
    // Cleaning turns "/" into "_" and drops "?" and "\". The rows expect a video whenever the
    // cleaned name holds ".mp4" past its first character, even ahead of ".mp3"; "?.mp4" cleans to
    // ".mp4" and is audio.
    QTest::newRow("video") << "a/b?.mp4"
                           << "a_b.mp4" << true;
    QTest::newRow("audio") << "Hola\\ mundo?.mp3"
                           << "Hola mundo.mp3" << false;
    QTest::newRow("mp4 first") << ".mp4"
                               << ".mp4" << false;
    QTest::newRow("mp4 inside") << "x.mp4.mp3"
                                << "x.mp4.mp3" << true;
    QTest::newRow("question mark before mp4") << "?.mp4"
                                              << ".mp4" << false;
}

void TestLibraryOperations::exportNames()
{
    QFETCH(QString, fileName);
    QFETCH(QString, offered);
    QFETCH(bool, video);
    QCOMPARE(LibraryOperations::cleanExportFileName(fileName), offered);

    // An empty answer acts as a cancel: saveExportFile returns an empty string and only the
    // request is checked.
    SaveFileDialog::setNextAnswer(QString());
    QCOMPARE(LibraryOperations::saveExportFile(QStringLiteral("/nowhere"), fileName), QString());
    const SaveFileDialog::Request request = SaveFileDialog::lastRequest();
    // The dialog starts at the default folder for the media type plus the cleaned name, and that
    // folder exists after the call.
    QCOMPARE(request.startPath, LibraryOperations::defaultExportFolder(video) + "/" + offered);
    QVERIFY(QFileInfo(LibraryOperations::defaultExportFolder(video)).isDir());
    QCOMPARE(request.title, video ? QStringLiteral("保存视频文件") : QStringLiteral("保存音频文件"));
    QCOMPARE(request.filter, video ? QStringLiteral("视频文件(*.mp4)") : QStringLiteral("音频文件(*.mp3)"));
}

void TestLibraryOperations::exportCopiesAndRemembersFolder()
{
    const QByteArray media = QByteArray("media bytes ").repeated(5000);
    writeFile(LibraryStorage::mediaPath("42"), media);
    const QString target = m_scratch->filePath("out/Hola.mp3");
    QVERIFY(QDir().mkpath(m_scratch->filePath("out")));
    // An existing file at the target, which the export must overwrite.
    writeFile(target, "an older export");

    SaveFileDialog::setNextAnswer(target);
    QCOMPARE(LibraryOperations::saveExportFile(LibraryStorage::mediaPath("42"), "Hola.mp3"),
             QStringLiteral("文件已导出：") + QDir::toNativeSeparators(target));
    QCOMPARE(readFile(target), media);
    // StorePrefix keeps the folder chosen in the dialog, with a trailing slash.
    QCOMPARE(openSettings()->value(SettingsKeys::StorePrefix).toString(), m_scratch->filePath("out") + "/");

    // The next dialog starts in that folder.
    SaveFileDialog::setNextAnswer(QString());
    LibraryOperations::saveExportFile(LibraryStorage::mediaPath("42"), "Adiós.mp4");
    QCOMPARE(SaveFileDialog::lastRequest().startPath, m_scratch->filePath("out") + "/Adiós.mp4");
}

void TestLibraryOperations::exportCancelled()
{
    writeFile(LibraryStorage::mediaPath("42"), "media");
    SaveFileDialog::setNextAnswer(QString());
    QCOMPARE(LibraryOperations::saveExportFile(LibraryStorage::mediaPath("42"), "a.mp3"), QString());
    // A cancelled dialog stores no folder.
    QVERIFY(!openSettings()->contains(SettingsKeys::StorePrefix));
}

void TestLibraryOperations::exportFailureKeepsExistingTarget()
{
    const QString target = m_scratch->filePath("kept.mp3");
    writeFile(target, "an older export");
    SaveFileDialog::setNextAnswer(target);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Export: cannot read")));
    // The source is missing: the failure message comes back and the older file at the target is
    // left as it was.
    QCOMPARE(LibraryOperations::saveExportFile(LibraryStorage::mediaPath("missing"), "a.mp3"), ExportFailed);
    QCOMPARE(readFile(target), QByteArray("an older export"));
    // The chosen folder is remembered anyway.
    QCOMPARE(openSettings()->value(SettingsKeys::StorePrefix).toString(), m_scratch->path() + "/");

    // The chosen folder does not exist, so the write fails instead of creating it.
    SaveFileDialog::setNextAnswer(m_scratch->filePath("no/such/folder/a.mp3"));
    writeFile(LibraryStorage::mediaPath("42"), "media");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Export: cannot write")));
    QCOMPARE(LibraryOperations::saveExportFile(LibraryStorage::mediaPath("42"), "a.mp3"), ExportFailed);
}

void TestLibraryOperations::exportFromFileUrl()
{
    writeFile(LibraryStorage::mediaPath("42"), "media");
    const QString target = m_scratch->filePath("url.mp3");
    SaveFileDialog::setNextAnswer(target);
    // A file URL source is read as its local path; the answer equals exportedMessage for the
    // target.
    const QString source = QUrl::fromLocalFile(LibraryStorage::mediaPath("42")).toString();
    QCOMPARE(LibraryOperations::saveExportFile(source, "a.mp3"), LibraryOperations::exportedMessage(target));
    QCOMPARE(readFile(target), QByteArray("media"));
}

void TestLibraryOperations::pageSwitches()
{
    QWebView view;
    QWidget paragraph;
    // Shown so that gotoOnline hiding it can be observed.
    paragraph.show();
    QSignalSpy loaded(&view, &QWebView::loadFinished);

    PageFrames::setLibraryReady(true);
    // gotoLocal answers true, clears the library-ready flag and loads the local page with lang,
    // channelId and articleId; the paragraph widget stays visible.
    QVERIFY(LibraryOperations::gotoLocal(&view, QStringLiteral("c1"), QStringLiteral("42")));
    QVERIFY(!PageFrames::libraryReady());
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), Timeout);
    const QString local =
        localPageUrl(QStringLiteral("/local/local.html")) + "?lang=es&channelId=c1&articleId=42";
    QCOMPARE(LibraryOperations::localPageAddress("c1", "42"), local);
    QCOMPARE(view.url(), QUrl(local));
    QVERIFY(paragraph.isVisible());

    PageFrames::setLibraryReady(true);
    const QString online = localPageUrl(QStringLiteral("/static/index.html?lang=es&version=3.5.0"));
    // gotoOnline hides the paragraph widget and clears the flag too; the second load brings the
    // count to 2.
    QVERIFY(LibraryOperations::gotoOnline(&view, online, &paragraph));
    QVERIFY(!PageFrames::libraryReady());
    QVERIFY(!paragraph.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 2, Timeout);
    QCOMPARE(view.url(), QUrl(online));

    // Ids cannot break out of their query values.
    QCOMPARE(LibraryOperations::localPageAddress("a&b", "4#2"),
             localPageUrl(QStringLiteral("/local/local.html")) + "?lang=es&channelId=a%26b&articleId=4%232");
}

void TestLibraryOperations::pageSwitchesNeedAView()
{
    PageFrames::setLibraryReady(true);
    // Without a view both switches answer false and leave the flag set.
    QVERIFY(!LibraryOperations::gotoLocal(nullptr, QStringLiteral("c1"), QStringLiteral("42")));
    QVERIFY(!LibraryOperations::gotoOnline(nullptr, QStringLiteral("file:///x"), nullptr));
    QVERIFY(PageFrames::libraryReady());
}

QTEST_MAIN(TestLibraryOperations)
#include "test_library_operations.moc"
