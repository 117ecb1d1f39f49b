/*
 * Relays the library's actions between the native side and the web pages. Most functions build one
 * script and run it in the data frame or the main frame, carrying free text as Base64 so it fits
 * inside a single-quoted script string. Deleting an article clears the data page's record and then
 * the article's files under the data directory. Deleted ids live both in the data page and in this
 * run's DeletedArticleList, which historyLoaded falls back on. getFileContent reads an article's
 * page or its sentence data from disk, and saveExportFile copies a media file to a place the user
 * picks, remembering that folder in the settings.
 */
#include "library/LibraryOperations.h"

#include "app/Directories.h"
#include "app/Settings.h"
#include "bridge/PageFrames.h"
#include "bridge/Snippet.h"
#include "library/ArchiveExtraction.h"
#include "library/DeletedArticleList.h"
#include "library/DeviceCopy.h"
#include "library/LibraryStorage.h"
#include "library/SaveFileDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QWebView>
#include <QWidget>

namespace LibraryOperations {

namespace {
// Returned in place of content whenever a file cannot be opened, a path is empty or an id is
// refused, so the page can tell a failure from real text.
const QString ErrorText = QStringLiteral("error");

// Base64 output uses only letters, digits, "+", "/" and "=", so any text, quotes and line breaks
// included, can sit between the single quotes of a script. Example: "it's" becomes "aXQncw==".
QString base64Of(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// Example: the value "a b&c" becomes "a%20b%26c", so a value cannot end its query parameter early.
QString percentEncoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

void load(QWebView* view, const QString& address)
{
    // Tolerant parsing accepts addresses with some common mistakes, such as unencoded spaces,
    // instead of rejecting them.
    view->load(QUrl(address, QUrl::TolerantMode));
}
} // namespace

void updateArticleData(const QString& articleId, const QString& articleData)
{
    evaluateIn(PageFrames::dataFrame(),
               Snippet::build(QStringLiteral("ListenDb.updateArticleData('%1', '%2');"), articleId,
                              base64Of(articleData)));
}

void deleteArticleData(const QString& articleId, const QString& channelId)
{
    evaluateIn(
        PageFrames::dataFrame(),
        Snippet::build(QStringLiteral("ListenDb.deleteArticleData('%1', '%2');"), articleId, channelId));
    // The files are removed whatever the script did, because its result is not looked at.
    deleteDiskArticleData(articleId);
}

void deleteChannelData(const QString& channelId)
{
    evaluateIn(PageFrames::dataFrame(),
               Snippet::build(QStringLiteral("ListenDb.deleteChannelData('%1');"), channelId));
}

void deleteDiskArticleData(const QString& articleId)
{
    // The id becomes part of three file paths, so it is checked before any path is built.
    if (!LibraryStorage::isSafeArticleId(articleId)) {
        qWarning(
            "Refusing to delete files of article id \"%s\": it does not name a file in the data directory",
            qUtf8Printable(articleId));
        return;
    }
    for (const QString& path : {LibraryStorage::archivePath(articleId), LibraryStorage::mediaPath(articleId),
                                LibraryStorage::sentencePath(articleId)}) {
        // A file that does not exist is skipped without a warning. A failed removal is only
        // logged, and the remaining files are still tried.
        if (QFile::exists(path) && !QFile::remove(path))
            qWarning("Cannot remove %s", qUtf8Printable(path));
    }
}

void setDeleteArticleId(const QString& articleId)
{
    // The list of this run is updated as well as the data page, so historyLoaded has something to
    // send when the data page cannot answer.
    DeletedArticleList::shared().add(articleId);
    evaluateIn(PageFrames::dataFrame(),
               Snippet::build(QStringLiteral("ListenDb.addDeleted('%1');"), articleId));
}

void delDownloadArticleId(const QString& articleId)
{
    // The reverse of setDeleteArticleId: both the run's list and the data page drop the id.
    DeletedArticleList::shared().remove(articleId);
    evaluateIn(PageFrames::dataFrame(),
               Snippet::build(QStringLiteral("ListenDb.removeDeleted('%1');"), articleId));
}

void recordStudy(const QString& visit)
{
    evaluateIn(PageFrames::dataFrame(),
               Snippet::build(QStringLiteral("ListenDb.recordStudy('%1');"), base64Of(visit)));
}

void historyLoaded()
{
    // What was studied and what was deleted, with the records that name the articles.
    const QVariant studied = evaluateIn(PageFrames::dataFrame(), QStringLiteral("ListenDb.studyHistory();"));
    // A string answer means the data page replied; any other result sends nothing. The main page's
    // handler is called only when it exists.
    if (studied.type() == QVariant::String)
        evaluateIn(
            PageFrames::mainFrame(),
            Snippet::build(
                QStringLiteral("if(historyChannel.setStudyHistory){historyChannel.setStudyHistory('%1');}"),
                base64Of(studied.toString())));
    const QVariant deletedRecords =
        evaluateIn(PageFrames::dataFrame(), QStringLiteral("ListenDb.deletedArticles();"));
    if (deletedRecords.type() == QVariant::String)
        evaluateIn(PageFrames::mainFrame(),
                   Snippet::build(
                       QStringLiteral(
                           "if(historyChannel.setDeletedArticles){historyChannel.setDeletedArticles('%1');}"),
                       base64Of(deletedRecords.toString())));

    // The data page keeps the list across runs; the list of this run stands in when it cannot.
    const QVariant stored = evaluateIn(PageFrames::dataFrame(), QStringLiteral("ListenDb.deletedIds();"));
    // Unlike the two records above, the id list is passed on without Base64, just as the data page
    // returned it.
    if (stored.type() == QVariant::String) {
        evaluateIn(
            PageFrames::mainFrame(),
            Snippet::build(QStringLiteral("historyChannel.setDeletedArticleId('%1');"), stored.toString()));
        return;
    }
    const DeletedArticleList& list = DeletedArticleList::shared();
    // When this run's list is empty as well, nothing at all is sent.
    if (!list.isEmpty())
        evaluateIn(PageFrames::mainFrame(),
                   Snippet::build(QStringLiteral("historyChannel.setDeletedArticleId('%1');"), list.text()));
}

void getDataFinished(const QString& type)
{
    // The call is made only when the main frame's page defines downloadData.
    evaluateIn(
        PageFrames::mainFrame(),
        Snippet::build(QStringLiteral("if(window.downloadData){downloadData.getDataFinished('%1');}"), type));
}

QString localPageAddress(const QString& channelId, const QString& articleId)
{
    // Example: channel "c1" and article "a 2" give localPageUrl("/local/local.html") followed by
    // "?lang=es&channelId=c1&articleId=a%202".
    return localPageUrl(QStringLiteral("/local/local.html")) + QStringLiteral("?lang=es") +
           QStringLiteral("&channelId=") + percentEncoded(channelId) + QStringLiteral("&articleId=") +
           percentEncoded(articleId);
}

bool gotoLocal(QWebView* mainView, const QString& channelId, const QString& articleId)
{
    if (!mainView) {
        qDebug("gotoLocal: only the main page can switch to the local library");
        return false;
    }
    // The flag is cleared before the load begins, so it is already false while the new page loads.
    PageFrames::setLibraryReady(false);
    load(mainView, localPageAddress(channelId, articleId));
    return true;
}

bool gotoOnline(QWebView* mainView, const QString& onlineUrl, QWidget* paragraphWindow)
{
    if (!mainView) {
        qDebug("gotoOnline: only the main page can switch to the start page");
        return false;
    }
    // The paragraph window is optional; without one, only the main view changes.
    if (paragraphWindow)
        paragraphWindow->hide();
    PageFrames::setLibraryReady(false);
    load(mainView, onlineUrl);
    return true;
}

void saveData(const QString& key, const QString& value)
{
    // The same key and value go to two pages: the data page stores them, and the paragraph page
    // keeps them as its state. Both are passed as they are, without Base64.
    evaluateIn(PageFrames::dataFrame(), Snippet::build(QStringLiteral("setData('%1', '%2');"), key, value));
    evaluateIn(PageFrames::paragraphFrame(),
               Snippet::build(QStringLiteral("paragraph.saveState('%1', '%2');"), key, value));
}

void getZipDir()
{
    // chopped(1) drops exactly one trailing character of dataDirectory(), whatever that character
    // is.
    evaluateIn(PageFrames::mainFrame(),
               Snippet::build(QStringLiteral("setZipDir('%1');"), dataDirectory().chopped(1)));
}

QString getFileContent(const QString& articleId, const QString& fileType)
{
    // The id is checked before any path is built from it; a refused id gives "error" for every
    // file type.
    if (!LibraryStorage::isSafeArticleId(articleId)) {
        qWarning("getFileContent: article id \"%s\" does not name a file in the data directory",
                 qUtf8Printable(articleId));
        return ErrorText;
    }
    QString path;
    // Any type other than "article" and "lrc" leaves path empty, and readTextFile answers "error"
    // for an empty path.
    if (fileType == QLatin1String("article")) {
        // An emptied folder, so that a failed extraction can never show an earlier article.
        QDir folder(LibraryStorage::articleContentFolder());
        // removeRecursively also succeeds when the folder does not exist yet, so the first call
        // only has to create it.
        if (!folder.removeRecursively() || !QDir().mkpath(folder.path())) {
            qWarning("getFileContent: cannot empty %s", qUtf8Printable(folder.path()));
            return ErrorText;
        }
        if (!extractArchive(LibraryStorage::archivePath(articleId), folder.path(),
                            LibraryStorage::archivePassword(), QString())) {
            qWarning("getFileContent: the archive of article \"%s\" could not be extracted",
                     qUtf8Printable(articleId));
            // A half-extracted folder is removed again, so no partial content stays behind for a
            // later read.
            folder.removeRecursively();
            return ErrorText;
        }
        path = LibraryStorage::articlePagePath();
    }
    // Sentence data never touches the extraction folder: it is deciphered straight from the id's
    // ".bin" file.
    if (fileType == QLatin1String("lrc"))
        return readCipherFile(LibraryStorage::sentencePath(articleId));
    return readTextFile(path);
}

QString readCipherFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ErrorText;
    // A fresh cipher for each read, set up with the sentence key, compression and the required
    // hash, so lastError belongs to this one call.
    FileCipher cipher = LibraryStorage::sentenceFileCipher();
    const QByteArray plain = cipher.decrypt(file.readAll());
    // Any error (no key, unknown version, failed integrity) discards the plain bytes.
    if (cipher.lastError() != FileCipher::ErrorNone)
        return QString();
    return QString::fromUtf8(plain.constData()); // up to the first zero byte
}

QString readTextFile(const QString& path)
{
    QFile file(path);
    // The empty-path check covers file types that getFileContent does not know. Text mode turns
    // "\r\n" line endings into "\n" as the lines are read.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return ErrorText;
    QByteArray text;
    // readLine keeps each line's ending, so the text is rebuilt unchanged apart from the text-mode
    // line endings.
    while (!file.atEnd())
        text += file.readLine();
    return QString::fromUtf8(text.constData()); // up to the first zero byte
}

QString cleanExportFileName(const QString& fileName)
{
    QString name = fileName;
    // Example: "a/b?c\d.mp3" becomes "a_bcd.mp3".
    name.remove(QLatin1Char('?'));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.remove(QLatin1Char('\\'));
    return name;
}

namespace {
// Copies through a temporary file, so a failed export leaves an existing target as it was.
bool copyFile(const QString& source, const QString& target)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        qWarning("Export: cannot read %s: %s", qUtf8Printable(source), qUtf8Printable(input.errorString()));
        return false;
    }
    QSaveFile output(target);
    // The three steps run in order and stop at the first failure; commit() is reached only after
    // the whole source was copied.
    if (!output.open(QIODevice::WriteOnly) || !copyDevice(&input, &output) || !output.commit()) {
        qWarning("Export: cannot write %s: %s", qUtf8Printable(target), qUtf8Printable(output.errorString()));
        return false;
    }
    return true;
}
} // namespace

QString defaultExportFolder(bool video)
{
    const QString folder = QStandardPaths::writableLocation(video ? QStandardPaths::MoviesLocation
                                                                  : QStandardPaths::MusicLocation);
    // An empty location, or one that is not an existing folder, falls back to the home folder.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QString exportedMessage(const QString& path)
{
    // toNativeSeparators shows "C:/Music/a.mp3" as "C:\Music\a.mp3" on Windows and leaves it
    // unchanged elsewhere.
    return QStringLiteral("文件已导出：") + QDir::toNativeSeparators(path);
}

QString saveExportFile(const QString& source, const QString& fileName)
{
    std::unique_ptr<QSettings> settings = openSettings();
    const QString name = cleanExportFileName(fileName);
    // The stored prefix is a folder ending in "/" (see below); while none is stored, the default
    // folder is used.
    QString prefix = settings->value(SettingsKeys::StorePrefix).toString();
    if (prefix.isEmpty())
        prefix = defaultExportFolder(name.indexOf(QLatin1String(".mp4")) > 0) + QLatin1Char('/');

    SaveFileDialog::Request request;
    request.startPath = prefix + name;
    // The same test picks the title and the filter, so the dialog offers mp4 for video names and
    // mp3 for every other name.
    if (name.indexOf(QLatin1String(".mp4")) > 0) {
        request.title = QCoreApplication::translate("WebApi", "保存视频文件");
        request.filter = QCoreApplication::translate("WebApi", "视频文件(*.mp4)");
    } else {
        request.title = QCoreApplication::translate("WebApi", "保存音频文件");
        request.filter = QCoreApplication::translate("WebApi", "音频文件(*.mp3)");
    }
    const QString chosen = SaveFileDialog::getSaveFileName(request);
    // Cancelling returns before the settings are touched, so the remembered folder changes only on
    // a real choice.
    if (chosen.isEmpty())
        return QString();

    // Keeps the folder with its final "/": "D:/out/a.mp3" stores "D:/out/". A name without "/"
    // stores an empty prefix, and the next export then starts in the default folder again.
    settings->setValue(SettingsKeys::StorePrefix, chosen.left(chosen.lastIndexOf(QLatin1Char('/')) + 1));
    settings->sync();

    // The page may hand over the media's address instead of its path.
    const QString sourcePath =
        source.startsWith(QLatin1String("file:")) ? QUrl(source).toLocalFile() : source;
    // On failure, a fixed message is returned instead of one that names the path.
    return copyFile(sourcePath, chosen) ? exportedMessage(chosen)
                                        : QStringLiteral("文件导出失败，请尝试重新下载后导出。");
}

} // namespace LibraryOperations
