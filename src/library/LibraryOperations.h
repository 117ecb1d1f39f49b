#pragma once

#include <QString>

class QWebView;
class QWidget;

// What the local library offers the pages besides downloading: record relays to the data
// page, deletes, the deleted-article history, the switch between the online start page
// and the local library page, an article's files for the page, and media export.
namespace LibraryOperations {

void updateArticleData(const QString& articleId, const QString& articleData);
// Deletes the data page's record, then the article's files.
void deleteArticleData(const QString& articleId, const QString& channelId);
void deleteChannelData(const QString& channelId);
// Removes id + ".zip", ".rar" and ".bin" where they exist; an unsafe id removes nothing.
void deleteDiskArticleData(const QString& articleId);

void setDeleteArticleId(const QString& articleId);
void delDownloadArticleId(const QString& articleId);
// Sends the history to the main page: what was studied and the deleted articles, from the data
// page (the list of this run when the data page cannot answer, and then only when not empty).
void historyLoaded();
// Adds one visit of an article (JSON text from the reader) to the history of study.
void recordStudy(const QString& visit);
void getDataFinished(const QString& type);

// Load the local library page (or the online start page, hiding the paragraph window)
// into mainView and stop downloads until the data page reports loaded again. False, with
// nothing changed, without a view.
bool gotoLocal(QWebView* mainView, const QString& channelId, const QString& articleId);
bool gotoOnline(QWebView* mainView, const QString& onlineUrl, QWidget* paragraphWindow);
// The local library page's address for a channel and article.
QString localPageAddress(const QString& channelId, const QString& articleId);

// Stores a value in the data page and the paragraph page.
void saveData(const QString& key, const QString& value);
// Hands the main page the data directory without its final separator.
void getZipDir();

// fileType "article": the article's page from its archive (extracted into
// "articleContent" at every call); "lrc": its deciphered sentence data; "error" when the
// file cannot be opened, "" when sentence data does not decipher.
QString getFileContent(const QString& articleId, const QString& fileType);
QString readCipherFile(const QString& path);
QString readTextFile(const QString& path);

// Exports the media file source under a name the user picks in a save dialog that
// starts in the folder of the last export (defaultExportFolder the first time). Returns the message for the
// user, empty when the dialog was cancelled.
QString saveExportFile(const QString& source, const QString& fileName);
// Where the first export is offered: the user's music folder (videos for a video), else home.
QString defaultExportFolder(bool video);
// What the learner reads after an export: it names the file.
QString exportedMessage(const QString& path);
// The offered name: "?" removed, "/" turned into "_", "\" removed.
QString cleanExportFileName(const QString& fileName);

} // namespace LibraryOperations
