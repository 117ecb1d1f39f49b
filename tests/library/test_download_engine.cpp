/*
 * Drives DownloadEngine end to end against a loopback HTTP server, recording every network request
 * and every script the engine sends to two page frames. init gives each test an empty data
 * directory, a fresh server whose host is exported as MIRAVELA_API_HOST, and a
 * RecordingNetworkManager whose finished signal feeds DownloadEngine::downloadManager. It also
 * sets up a QSignalSpy counting finished replies, and two SequencedFrame objects plugged in as the
 * main and data pages. Tests serve an ArticleFixture for id 42, alter single responses, start a
 * download, wait for an exact number of finished replies, and then check the files written, the
 * scripts logged and their order. The last tests exercise PageRecord parsing on its own.
 */
#include "ArticleFixture.h"
#include "LoopbackHttpServer.h"

#include "app/Directories.h"
#include "bridge/PageFrames.h"
#include "library/DownloadEngine.h"
#include "library/LibraryStorage.h"
#include "library/PageRecord.h"
#include "support/RecordingFrame.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// Milliseconds allowed for a test's replies, or for a file to appear, before the wait gives up.
constexpr int Timeout = 15000;

// Notes every request the engine makes, whether or not it reaches a server.
class RecordingNetworkManager : public QNetworkAccessManager
{
public:
    // One request: its URL as text, its articleId header (empty when absent), and a guarded
    // pointer that becomes null once the reply is deleted.
    struct Call
    {
        QString url;
        QByteArray tag;
        QPointer<QNetworkReply> reply;
    };
    QList<Call> calls;

    // Returns the reply of the first recorded call whose URL ends with target. It returns null
    // when none matches or when that reply has already been deleted.
    QPointer<QNetworkReply> replyFor(const QByteArray& target) const
    {
        for (const Call& call : calls) {
            if (call.url.endsWith(QString::fromUtf8(target)))
                return call.reply;
        }
        return nullptr;
    }

protected:
    // Lets the base class create the reply, then records it. Requests made by the engine and those
    // a test sends through get() are both listed, in creation order.
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* data) override
    {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, data);
        calls.append({request.url().toString(), request.rawHeader("articleId"), reply});
        return reply;
    }
};

#ifdef Q_OS_LINUX
// Sizes of the files this process holds open below folder, named or not yet named.
QList<qint64> openFileSizesBelow(const QString& folder)
{
    // The trailing slash keeps a sibling folder whose name merely begins with the same text from
    // matching.
    const QString prefix = QDir(folder).absolutePath() + QLatin1Char('/');
    QList<qint64> sizes;
    // Only descriptors 0 to 1023 are examined. readlink adds no terminating zero, so only length
    // bytes of target are read; a failed readlink returns -1 and is skipped.
    for (int descriptor = 0; descriptor < 1024; ++descriptor) {
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(descriptor);
        char target[4096];
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        // stat on the /proc link follows it to the open file itself, so the size is found even
        // when the file has no name in the folder.
        struct stat status;
        if (length > 0 && QString::fromUtf8(target, int(length)).startsWith(prefix) &&
            ::stat(link.constData(), &status) == 0)
            sizes.append(status.st_size);
    }
    return sizes;
}
#endif

// A recording frame that also writes into one log shared by the frames, to show the
// order across pages.
class SequencedFrame : public RecordingFrame
{
public:
    // Holds a reference to log, which must outlive the frame. In the test class, m_log is declared
    // before m_main and m_data, so it is destroyed after them.
    SequencedFrame(const QString& name, QStringList& log) : m_name(name), m_log(log) {}
    QVariant evaluate(const QString& snippet) override
    {
        // Logged before forwarding, with the frame name in front. The shared log therefore keeps
        // the order of calls across both frames.
        m_log.append(m_name + QLatin1Char(' ') + snippet);
        return RecordingFrame::evaluate(snippet);
    }

private:
    QString m_name;
    QStringList& m_log;
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A sorted listing that includes hidden entries, so a leftover temporary file whose name starts
// with a dot would show up in the comparisons.
QStringList dataDirectoryEntries()
{
    QStringList entries =
        QDir(dataDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    entries.sort();
    return entries;
}

// Rebuilds the exact progress script the engine is expected to send. Each .arg call fills the
// lowest remaining placeholder, so received, total, kind and id land in %1 to %4.
QString progressSnippet(qint64 received, qint64 total, const QString& kind, const QString& id)
{
    return QStringLiteral(
               "if(window.downloadData && downloadData.downloadProgress){downloadData.downloadProgress("
               "'%1', '%2', '%3', '%4');}")
        .arg(received)
        .arg(total)
        .arg(kind, id);
}

QString completionSnippet(const QString& id)
{
    return QStringLiteral("if(window.downloadData){downloadData.downloadFinished('%1');}").arg(id);
}

QString stateSnippet(const QString& id)
{
    return QStringLiteral("ListenDb.setDownloadState('%1');").arg(id);
}

// Keeps the entries that contain part anywhere, case-sensitively.
QStringList matching(const QStringList& snippets, const QString& part)
{
    return snippets.filter(part);
}
} // namespace

class TestDownloadEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void articleDownload();
    void archiveThroughRedirect();
    void videoIsStoredAsMedia();
    void notReadyRecordsButFetchesNothing();
    void downloadingList();
    void errorReplyWritesNothing();
    void cutMediaLeavesNoFile();
    void mediaStreamsToTemporaryFile();
    void unexpectedTypeIsChecked_data();
    void unexpectedTypeIsChecked();
    void storedFiles_data();
    void storedFiles();
    void unsafeArticleIdIsRefused();
    void unsafeTagIsRefused();
    void redirectLoopEnds();
    void channelThumbnail();
    void downloadListRows();
    void pageRecords_data();
    void pageRecords();
    void unreadablePageRecords();
    void articleListIds();

private:
    // Waits until the manager has finished count replies.
    bool waitForReplies(int count);

    // Serves the article's URLs. It is recreated in init, so responses set by one test never reach
    // the next.
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<RecordingNetworkManager> m_manager;
    std::unique_ptr<QSignalSpy> m_finished;
    // Shared log of both frames, cleared in init.
    QStringList m_log;
    std::unique_ptr<SequencedFrame> m_main;
    std::unique_ptr<SequencedFrame> m_data;
    // The fixture for article 42, rebuilt in init.
    ArticleFixture m_article;
};

void TestDownloadEngine::initTestCase()
{
    // QSignalSpy needs QNetworkReply* as a registered type to store the finished signal's
    // argument.
    qRegisterMetaType<QNetworkReply*>();
}

void TestDownloadEngine::init()
{
    TestEnvironment::clearDataDirectory();
    m_server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_server->listen());
    // Makes the engine build its API URLs on the loopback server.
    qputenv("MIRAVELA_API_HOST", m_server->host().toUtf8());

    m_manager = std::make_unique<RecordingNetworkManager>();
    // Connected before the spy below is created, so the engine's handler runs before the spy
    // counts a reply.
    connect(m_manager.get(), &QNetworkAccessManager::finished, this, &DownloadEngine::downloadManager);
    m_finished = std::make_unique<QSignalSpy>(m_manager.get(), &QNetworkAccessManager::finished);

    m_log.clear();
    m_main = std::make_unique<SequencedFrame>(QStringLiteral("main"), m_log);
    m_data = std::make_unique<SequencedFrame>(QStringLiteral("data"), m_log);
    // Hands the frames and the manager to the engine's download pages; cleanup unplugs them before
    // the manager is destroyed.
    ArticleFixture::plugDownloadPages(m_main.get(), m_data.get(), m_manager.get());
    m_article = ArticleFixture::make(QStringLiteral("42"));
}

void TestDownloadEngine::cleanup()
{
    // Unplugs first, so the engine holds no pointer to a manager about to be destroyed. The spy
    // goes before the manager it watches, and the server goes last.
    ArticleFixture::unplugDownloadPages();
    m_finished.reset();
    m_manager.reset();
    m_server.reset();
}

// Polls every 10 ms until the spy has seen count finished replies or Timeout passes. The count is
// cumulative since init, so a second download in one test waits for the sum. It returns false on
// too few or too many replies.
bool TestDownloadEngine::waitForReplies(int count)
{
    QDeadlineTimer deadline(Timeout);
    while (m_finished->count() < count && !deadline.hasExpired())
        QTest::qWait(10);
    // Let the scheduled deletions run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (m_finished->count() != count)
        qWarning("%d replies finished, expected %d", int(m_finished->count()), count);
    return m_finished->count() == count;
}

void TestDownloadEngine::articleDownload()
{
    m_article.serve(*m_server);
    const QString data = m_article.articleData(*m_server);
    DownloadEngine::downloadArticle(data);

    // thumbnail, archive, media link, media redirect, media, sentence data
    QVERIFY(waitForReplies(6));

    // The media is stored under the .rar name and the sentence data enciphered in 42.bin. The
    // leading bytes of 42.bin must match a fixed header, and decrypting must give back the served
    // JSON.
    QCOMPARE(readFile(dataDirectory() + "42.zip"), m_article.archive);
    QCOMPARE(readFile(dataDirectory() + "42.rar"), m_article.media);
    const QByteArray enciphered = readFile(dataDirectory() + "42.bin");
    QVERIFY(enciphered.startsWith(QByteArray::fromHex("0305")));
    FileCipher cipher = LibraryStorage::sentenceFileCipher();
    QCOMPARE(cipher.decrypt(enciphered), m_article.sentences);
    // The thumbnail lands in the ab subfolder. That folder and the three article files are all the
    // data directory holds, so no temporary file is left.
    const QImage thumbnail(dataDirectory() + "ab//cd12.jpg");
    QCOMPARE(thumbnail.size(), QSize(16, 16));
    QCOMPARE(dataDirectoryEntries(), QStringList({"42.bin", "42.rar", "42.zip", "ab"}));

    // Recorded first, completed exactly once: the main page, then the data page.
    QCOMPARE(m_data->snippets.value(0), QStringLiteral("ListenDb.insertArticleData('%1');")
                                            .arg(QString::fromLatin1(data.toUtf8().toBase64())));
    QCOMPARE(matching(m_log, QStringLiteral("downloadFinished")),
             QStringList({"main " + completionSnippet("42")}));
    QCOMPARE(matching(m_log, QStringLiteral("setDownloadState")),
             QStringList({"data " + stateSnippet("42")}));
    QCOMPARE(m_log.indexOf("data " + stateSnippet("42")),
             m_log.indexOf("main " + completionSnippet("42")) + 1);

    const int mediaSize = m_article.media.size();
    const int sentenceSize = m_article.sentences.size();
    // Progress is reported with the full size for the media (kind mp3) and the sentence data (kind
    // lrc). No progress script names the archive when it is served directly.
    QVERIFY(m_main->snippets.contains(progressSnippet(mediaSize, mediaSize, "mp3", "42")));
    QVERIFY(m_main->snippets.contains(progressSnippet(sentenceSize, sentenceSize, "lrc", "42")));
    QVERIFY(matching(m_main->snippets, QStringLiteral("'archive'")).isEmpty());

    // Every article request is tagged; the thumbnail is not. The sentence data comes by http.
    for (const QByteArray& target :
         {m_article.archiveTarget(), m_article.mediaLinkTarget(), m_article.mediaTarget(),
          m_article.mediaFileTarget(), m_article.sentenceTarget()}) {
        const auto requests = m_server->requestsFor(target);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().headers.value("articleid"), QByteArray("42"));
    }
    QCOMPARE(m_server->requestsFor(ArticleFixture::thumbnailTarget()).size(), 1);
    QVERIFY(!m_server->requestsFor(ArticleFixture::thumbnailTarget()).first().headers.contains("articleid"));
    // Six calls in all. The first four are thumbnail, archive, media link and sentence; the media
    // redirect and media file come after them.
    QCOMPARE(m_manager->calls.size(), 6);
    QCOMPARE(m_manager->calls.at(0).url, m_server->url(QString::fromUtf8(ArticleFixture::thumbnailTarget())));
    QCOMPARE(m_manager->calls.at(1).url, m_server->url(QString::fromUtf8(m_article.archiveTarget())));
    QCOMPARE(m_manager->calls.at(2).url, m_server->url(QString::fromUtf8(m_article.mediaLinkTarget())));
    QCOMPARE(m_manager->calls.at(3).url, m_server->url(QString::fromUtf8(m_article.sentenceTarget())));
}

void TestDownloadEngine::archiveThroughRedirect()
{
    m_article.serve(*m_server);
    // The archive URL now answers with a redirect to /files/42.zip, adding a seventh reply. The
    // followed request keeps the articleid header and, unlike a direct archive reply, produces an
    // archive progress script.
    LoopbackHttpServer::Response redirect;
    redirect.status = 302;
    redirect.headers.append(qMakePair(QByteArray("Location"), QByteArray("/files/42.zip")));
    m_server->setResponse(m_article.archiveTarget(), redirect);
    LoopbackHttpServer::Response archive;
    archive.contentType = "application/x-zip-compressed";
    archive.body = m_article.archive;
    m_server->setResponse("/files/42.zip", archive);

    DownloadEngine::downloadArticle(m_article.articleData(*m_server));
    QVERIFY(waitForReplies(7));

    QCOMPARE(readFile(dataDirectory() + "42.zip"), m_article.archive);
    QCOMPARE(m_server->requestsFor("/files/42.zip").value(0).headers.value("articleid"), QByteArray("42"));
    const int size = m_article.archive.size();
    QVERIFY(m_main->snippets.contains(progressSnippet(size, size, "archive", "42")));
    QCOMPARE(matching(m_log, QStringLiteral("downloadFinished")).size(), 1);
}

void TestDownloadEngine::videoIsStoredAsMedia()
{
    m_article.serve(*m_server);
    // The media URL now serves the body as video/mp4 directly instead of redirecting to the media
    // file, so one reply fewer, five, is expected. The body is still stored as 42.rar.
    LoopbackHttpServer::Response video;
    video.contentType = "video/mp4";
    video.body = m_article.media;
    m_server->setResponse(m_article.mediaTarget(), video);

    DownloadEngine::downloadArticle(m_article.articleData(*m_server));
    QVERIFY(waitForReplies(5));
    QCOMPARE(readFile(dataDirectory() + "42.rar"), m_article.media);
    QVERIFY(!QFileInfo::exists(dataDirectory() + "42.mp4"));
    QCOMPARE(matching(m_log, QStringLiteral("downloadFinished")).size(), 1);
}

void TestDownloadEngine::notReadyRecordsButFetchesNothing()
{
    // With the library not ready, the engine still records the article and the channel into the
    // data page. It sends no request and nothing to the main page, and the downloading list sends
    // nothing either.
    PageFrames::setLibraryReady(false);
    m_article.serve(*m_server);
    const QString channel = QStringLiteral("{\"uuid\":\"c1\",\"thumbnail_url\":\"%1\"}")
                                .arg(m_server->url(QString::fromUtf8(ArticleFixture::thumbnailTarget())));
    DownloadEngine::downloadArticle(m_article.articleData(*m_server));
    DownloadEngine::downloadChannel(channel);
    DownloadEngine::setDownloadingList(QStringLiteral("{\"42\":1}"));

    QVERIFY(m_manager->calls.isEmpty());
    QCOMPARE(m_data->snippets.size(), 2);
    QVERIFY(m_data->snippets.at(0).startsWith("ListenDb.insertArticleData('"));
    QCOMPARE(m_data->snippets.at(1), QStringLiteral("ListenDb.insertChannelData('%1');")
                                         .arg(QString::fromLatin1(channel.toUtf8().toBase64())));
    QVERIFY(m_main->snippets.isEmpty());
}

void TestDownloadEngine::downloadingList()
{
    // Each key of the object is one article id, whatever its value. For each, in document order,
    // come the archive, media link and sentence requests, all tagged with the id, and no thumbnail
    // request.
    DownloadEngine::setDownloadingList(QStringLiteral("{\"42\": {\"title\": \"a\"}, \"43\": 1}"));
    QCOMPARE(m_manager->calls.size(), 6);
    const QString host = m_server->host();
    const QStringList expected = {"http://" + host + "/api/v4/lumo/archive/42?type=0",
                                  "http://" + host + "/api/v3/media/Mp3/42",
                                  "https://" + host + "/api/v4/lumo/sentence/42",
                                  "http://" + host + "/api/v4/lumo/archive/43?type=0",
                                  "http://" + host + "/api/v3/media/Mp3/43",
                                  "https://" + host + "/api/v4/lumo/sentence/43"};
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(m_manager->calls.at(i).url, expected.at(i));
        QCOMPARE(m_manager->calls.at(i).tag, i < 3 ? QByteArray("42") : QByteArray("43"));
    }
    // Nothing is served: every reply is an error and nothing is written.
    QVERIFY(waitForReplies(6));
    QVERIFY(dataDirectoryEntries().isEmpty());
    QVERIFY(m_main->snippets.filter("downloadFinished").isEmpty());
}

void TestDownloadEngine::errorReplyWritesNothing()
{
    m_article.serve(*m_server);
    // Only the sentence request fails, with a 500. The archive and media are still kept, but the
    // article gets neither the completion script nor the state script.
    LoopbackHttpServer::Response failure;
    failure.status = 500;
    failure.contentType = "application/json";
    failure.body = "{\"error\":\"busy\"}";
    m_server->setResponse(m_article.sentenceTarget(), failure);

    // The engine logs the failed URL at debug level; ignoreMessage also makes the test fail if
    // that line never appears.
    QTest::ignoreMessage(
        QtDebugMsg, QRegularExpression(QStringLiteral("^Error in http://127\\.0\\.0\\.1:\\d+/api/v4/lumo/"
                                                      "sentence/42 : .+")));
    DownloadEngine::downloadArticle(m_article.articleData(*m_server));
    QVERIFY(waitForReplies(6));
    QVERIFY(!QFileInfo::exists(dataDirectory() + "42.bin"));
    QVERIFY(QFileInfo::exists(dataDirectory() + "42.rar"));
    QVERIFY(QFileInfo::exists(dataDirectory() + "42.zip"));
    QVERIFY(matching(m_log, QStringLiteral("downloadFinished")).isEmpty());
    QVERIFY(matching(m_log, QStringLiteral("setDownloadState")).isEmpty());
}

void TestDownloadEngine::cutMediaLeavesNoFile()
{
    m_article.serve(*m_server);
    // The server stops after half the media body, so the reply ends in error. Neither 42.rar nor a
    // partial or temporary file is left, while the sentence file, the archive and the thumbnail
    // folder are kept.
    LoopbackHttpServer::Response cut;
    cut.contentType = "audio/mpeg";
    cut.body = m_article.media;
    cut.cutAfter = m_article.media.size() / 2;
    m_server->setResponse(m_article.mediaFileTarget(), cut);

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error in .*/files/42\\.mp3 : ")));
    DownloadEngine::downloadArticle(m_article.articleData(*m_server));
    QVERIFY(waitForReplies(6));
    QCOMPARE(dataDirectoryEntries(), QStringList({"42.bin", "42.zip", "ab"}));
    QVERIFY(matching(m_log, QStringLiteral("downloadFinished")).isEmpty());

    // Downloading again completes the article.
    m_article.serve(*m_server);
    DownloadEngine::downloadArticle(m_article.articleData(*m_server));
    QVERIFY(waitForReplies(12));
    QCOMPARE(readFile(dataDirectory() + "42.rar"), m_article.media);
    QVERIFY(!matching(m_log, QStringLiteral("downloadFinished")).isEmpty());
}

void TestDownloadEngine::mediaStreamsToTemporaryFile()
{
    m_article.serve(*m_server);
    LoopbackHttpServer::Response held;
    held.contentType = "audio/mpeg";
    held.body = m_article.media;
    // The server sends the first 200000 bytes of the media file, then holds the connection until
    // release.
    held.holdAfter = 200000;
    m_server->setResponse(m_article.mediaFileTarget(), held);

    DownloadEngine::downloadArticle(m_article.articleData(*m_server));
    // The first part has left the reply for a file in the data directory before the
    // download ends (a file without a name yet, so nothing counts as the media).
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->replyFor(m_article.mediaFileTarget()).isNull(), Timeout);
    const QPointer<QNetworkReply> reply = m_manager->replyFor(m_article.mediaFileTarget());
#ifdef Q_OS_LINUX
    // Most of the first part (the network layer may still hold a chunk of it).
    QTRY_VERIFY_WITH_TIMEOUT(openFileSizesBelow(dataDirectory()).value(0) >= 128 * 1024, Timeout);
    // Exactly one file is open below the data directory, and it holds at most what the server has
    // sent.
    QCOMPARE(openFileSizesBelow(dataDirectory()).size(), 1);
    QVERIFY(openFileSizesBelow(dataDirectory()).value(0) <= 200000);
#else
    QSKIP("Needs /proc to see the temporary file");
#endif
    QVERIFY(reply);
    // The reply's buffer is empty, so the engine has read the body out as it arrived instead of
    // leaving it in the reply.
    QCOMPARE(reply->bytesAvailable(), qint64(0));
    QVERIFY(!QFileInfo::exists(dataDirectory() + "42.rar"));
    QVERIFY(matching(m_log, QStringLiteral("downloadFinished")).isEmpty());

    // After release the download finishes: the full media is stored as 42.rar, nothing else is
    // left, and completion is sent once.
    m_server->release();
    QVERIFY(waitForReplies(6));
    QCOMPARE(readFile(dataDirectory() + "42.rar"), m_article.media);
    QCOMPARE(dataDirectoryEntries(), QStringList({"42.bin", "42.rar", "42.zip", "ab"}));
    QCOMPARE(matching(m_log, QStringLiteral("downloadFinished")).size(), 1);
}

void TestDownloadEngine::unexpectedTypeIsChecked_data()
{
    QTest::addColumn<bool>("good");
    QTest::newRow("good bodies: kept") << true;
    QTest::newRow("wrong bodies: dropped") << false;
}

// Bodies of a type the archive and media requests do not expect stream to disk like the
// expected ones and are kept only when they pass the file's check.
void TestDownloadEngine::unexpectedTypeIsChecked()
{
    QFETCH(bool, good);
    m_article.serve(*m_server);
    LoopbackHttpServer::Response archive;
    // application/octet-stream is neither the archive's nor the media's expected type. In the
    // wrong case the bodies are HTML text and 5000 'x' bytes; these fail the file checks and leave
    // no file behind.
    archive.contentType = "application/octet-stream";
    archive.body = good ? m_article.archive : QByteArray("<html>moved</html>");
    m_server->setResponse(m_article.archiveTarget(), archive);
    LoopbackHttpServer::Response media = archive;
    media.body = good ? m_article.media : QByteArray(5000, 'x');
    m_server->setResponse(m_article.mediaFileTarget(), media);

    DownloadEngine::downloadArticle(m_article.articleData(*m_server));
    QVERIFY(waitForReplies(6));
    QCOMPARE(readFile(dataDirectory() + "42.zip"), good ? m_article.archive : QByteArray());
    QCOMPARE(readFile(dataDirectory() + "42.rar"), good ? m_article.media : QByteArray());
    QCOMPARE(dataDirectoryEntries(),
             good ? QStringList({"42.bin", "42.rar", "42.zip", "ab"}) : QStringList({"42.bin", "ab"}));
    QCOMPARE(matching(m_log, QStringLiteral("downloadFinished")).isEmpty(), !good);
}

void TestDownloadEngine::storedFiles_data()
{
    QTest::addColumn<bool>("storedPass");
    QTest::newRow("stored files pass their checks: kept") << true;
    QTest::newRow("stored files fail their checks: replaced") << false;
}

void TestDownloadEngine::storedFiles()
{
    QFETCH(bool, storedPass);
    // The stored files come from a fixture for another id. When valid they are kept rather than
    // replaced, so the check judges the content alone and does not tie it to the id.
    const ArticleFixture earlier = ArticleFixture::make(QStringLiteral("7"));
    const QByteArray storedMedia = storedPass ? earlier.media : QByteArray("earlier 42.rar");
    const QByteArray storedArchive = storedPass ? earlier.archive : QByteArray("earlier 42.zip");
    QVERIFY(QDir().mkpath(dataDirectory()));
    for (const auto& [name, content] : {qMakePair(QStringLiteral("42.rar"), storedMedia),
                                        qMakePair(QStringLiteral("42.zip"), storedArchive)}) {
        QFile file(dataDirectory() + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Each stored file that fails its check is replaced, with one warning apiece.
    if (!storedPass) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Replacing .*42\\.zip, which fails its check"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Replacing .*42\\.rar, which fails its check"));
    }
    m_article.serve(*m_server);
    DownloadEngine::downloadArticle(m_article.articleData(*m_server));
    // All six requests are still made whether or not the stored files pass.
    QVERIFY(waitForReplies(6));

    QCOMPARE(readFile(dataDirectory() + "42.rar"), storedPass ? storedMedia : m_article.media);
    QCOMPARE(readFile(dataDirectory() + "42.zip"), storedPass ? storedArchive : m_article.archive);
    QVERIFY(QFileInfo::exists(dataDirectory() + "42.bin"));
    QCOMPARE(dataDirectoryEntries(), QStringList({"42.bin", "42.rar", "42.zip", "ab"}));
    QVERIFY(!matching(m_log, QStringLiteral("downloadFinished")).isEmpty());
}

void TestDownloadEngine::unsafeArticleIdIsRefused()
{
    // The id ../evil would point outside the data directory, so no request is made, but the record
    // still goes to the data page. A record without a uuid yields an empty id, which is refused
    // too.
    const QString data = QStringLiteral("{\"uuid\":\"../evil\",\"thumbnail_url\":\"\"}");
    QTest::ignoreMessage(QtWarningMsg,
                         "Refusing to download article id \"../evil\": it does not name a file in "
                         "the data directory");
    DownloadEngine::downloadArticle(data);
    QVERIFY(m_manager->calls.isEmpty());
    QCOMPARE(m_data->snippets, QStringList({QStringLiteral("ListenDb.insertArticleData('%1');")
                                                .arg(QString::fromLatin1(data.toUtf8().toBase64()))}));

    QTest::ignoreMessage(QtWarningMsg,
                         "Refusing to download article id \"\": it does not name a file in the data "
                         "directory");
    DownloadEngine::downloadArticle(QStringLiteral("{\"title\":\"no id\"}"));
    QVERIFY(m_manager->calls.isEmpty());
}

void TestDownloadEngine::unsafeTagIsRefused()
{
    // Replies tagged by anyone else still only ever name files inside the data directory.
    m_article.serve(*m_server);
    // The parent of the data directory, where a path built from ../evil would land.
    const QString outside = QDir(dataDirectory() + "..").absolutePath();
    const QList<QPair<QByteArray, QByteArray>> cases = {{m_article.archiveTarget(), "../evil"},
                                                        {m_article.mediaFileTarget(), "sub/evil"},
                                                        {m_article.sentenceTarget(), ".."}};
    // Requests sent straight through the manager with these tags. The engine's finished handler
    // sees their replies just as it sees its own.
    for (const auto& [target, tag] : cases) {
        QNetworkRequest request(QUrl(m_server->url(QString::fromUtf8(target))));
        request.setRawHeader("articleId", tag);
        m_manager->get(request);
    }
    QTest::ignoreMessage(QtWarningMsg,
                         "Refusing to save the archive of article id \"../evil\": it does not name a "
                         "file in the data directory");
    QTest::ignoreMessage(QtWarningMsg,
                         "Refusing to save the media of article id \"sub/evil\": it does not name a "
                         "file in the data directory");
    QTest::ignoreMessage(QtWarningMsg,
                         "Refusing to save the sentence data of article id \"..\": it does not name "
                         "a file in the data directory");
    QVERIFY(waitForReplies(3));
    QVERIFY(dataDirectoryEntries().isEmpty());
    QVERIFY(!QFileInfo::exists(outside + "/evil.zip"));
    // The tag .. with the .bin suffix would give ...bin in the parent folder.
    QVERIFY(!QFileInfo::exists(outside + "/...bin"));
    QVERIFY(!QFileInfo::exists(dataDirectory() + "sub"));
    // No script reaches either frame.
    QVERIFY(m_log.isEmpty());
}

void TestDownloadEngine::redirectLoopEnds()
{
    m_article.serve(*m_server);
    // Both the archive URL and /loop.zip redirect to /loop.zip. Eight requests reach /loop.zip
    // before the warning, so the archive chain gives nine replies, and the other five requests
    // bring the total to 14.
    LoopbackHttpServer::Response loop;
    loop.status = 302;
    loop.contentType = "application/zip";
    loop.headers.append(qMakePair(QByteArray("Location"), QByteArray("/loop.zip")));
    m_server->setResponse(m_article.archiveTarget(), loop);
    m_server->setResponse("/loop.zip", loop);

    QTest::ignoreMessage(QtWarningMsg, "Too many redirects; /loop.zip not followed");
    DownloadEngine::downloadArticle(m_article.articleData(*m_server));
    QVERIFY(waitForReplies(6 + 8));
    QCOMPARE(m_server->requestsFor("/loop.zip").size(), 8);
    // A redirect's own body is never taken for the archive.
    QVERIFY(!QFileInfo::exists(dataDirectory() + "42.zip"));
    QVERIFY(matching(m_log, QStringLiteral("downloadFinished")).isEmpty());
}

void TestDownloadEngine::channelThumbnail()
{
    m_article.serve(*m_server);
    // thumbnail_url is empty, so image_url_thumbnail is used. Only that one request is made, and
    // the channel goes to the data page only.
    const QString channel =
        QStringLiteral(R"({"uuid": "c1", "thumbnail_url": "", "image_url_thumbnail": "%1"})")
            .arg(m_server->url(QString::fromUtf8(ArticleFixture::thumbnailTarget())));
    DownloadEngine::downloadChannel(channel);
    QVERIFY(waitForReplies(1));
    QCOMPARE(QImage(dataDirectory() + "ab//cd12.jpg").size(), QSize(16, 16));
    QCOMPARE(m_data->snippets, QStringList({QStringLiteral("ListenDb.insertChannelData('%1');")
                                                .arg(QString::fromLatin1(channel.toUtf8().toBase64()))}));
    QVERIFY(m_main->snippets.isEmpty());
}

void TestDownloadEngine::downloadListRows()
{
    // The arguments are JSON string literals. Their quotes are removed and the text is passed on
    // unchanged, except that a single quote is escaped with a backslash for the script string.
    DownloadEngine::setDownloadChannel(QStringLiteral("\"eyJpZCI6MX0=\""));
    DownloadEngine::setDownloadArticle(QStringLiteral("\"eyJpZCI6Mn0=\""), QStringLiteral("finished"));
    DownloadEngine::setDownloadArticle(QStringLiteral("\"it's\""), QStringLiteral("downloading"));
    QCOMPARE(m_main->snippets,
             QStringList({"if(window.downloadData){downloadData.appendData('channelData', 'eyJpZCI6MX0=');}",
                          "if(window.downloadData){downloadData.appendData('articleData', 'eyJpZCI6Mn0=', "
                          "'finished');}",
                          "if(window.downloadData){downloadData.appendData('articleData', 'it\\'s', "
                          "'downloading');}"}));
}

void TestDownloadEngine::pageRecords_data()
{
    // Only a strict JSON object is read: unquoted keys, text after the object, arrays and bare
    // strings all give empty fields. A numeric uuid becomes its text, null members stay empty, and
    // an empty thumbnail_url falls back to image_url_thumbnail.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("thumbnail");
    QTest::newRow("json") << R"({"uuid":"42","thumbnail_url":"http://h/pool/a/b.jpg"})"
                          << "42"
                          << "http://h/pool/a/b.jpg";
    QTest::newRow("fallback") << R"({"uuid":"42","thumbnail_url":"","image_url_thumbnail":"http://h/c.png"})"
                              << "42"
                              << "http://h/c.png";
    QTest::newRow("script literal") << "{uuid: 'x-1', image_url_thumbnail: 'http://h/d.png'}"
                                    << ""
                                    << "";
    QTest::newRow("object then script") << R"({"uuid":"x"}; while(true){})"
                                        << ""
                                        << "";
    QTest::newRow("array") << R"([{"uuid":"x"}])"
                           << ""
                           << "";
    QTest::newRow("numeric id") << R"({"uuid":42})"
                                << "42"
                                << "";
    QTest::newRow("null members") << R"({"uuid":null,"thumbnail_url":null})"
                                  << ""
                                  << "";
    QTest::newRow("not an object") << "'text'"
                                   << ""
                                   << "";
}

void TestDownloadEngine::pageRecords()
{
    QFETCH(QString, text);
    QFETCH(QString, id);
    QFETCH(QString, thumbnail);
    const PageRecord record = PageRecord::read(text);
    QCOMPARE(record.id, id);
    QCOMPARE(record.thumbnail, thumbnail);
}

void TestDownloadEngine::unreadablePageRecords()
{
    // Refused with a logged line, never run: the last two would hang a script engine.
    for (const QString& text :
         {QStringLiteral("{uuid: "), QStringLiteral("window.x"), QStringLiteral("42"),
          QStringLiteral("{\"a\":1}; while(true){}"), QStringLiteral("(function f(){f()})()")}) {
        // Both read and propertyNames log their own warning for the same text, so an ignoreMessage
        // is needed before each call.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unreadable page data: ")));
        QCOMPARE(PageRecord::read(text).id, QString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unreadable page data: ")));
        QVERIFY(PageRecord::propertyNames(text).isEmpty());
    }
}

void TestDownloadEngine::articleListIds()
{
    // Only top-level names are listed, in document order rather than sorted; nested names such as
    // x and z are left out.
    QCOMPARE(
        PageRecord::propertyNames(QStringLiteral("{\"b\":1,\"a\":{\"x\":[\"y\",{\"z\":2}]},\"c-7\":[]}")),
        QStringList({"b", "a", "c-7"}));
    // Quotes, braces and commas inside strings, escapes in names.
    const QString tricky = QStringLiteral("{ \"q\\\"u\" : \"{,\\\"k\\\":\" , \"\\u00e9\" : 1 }");
    QCOMPARE(PageRecord::propertyNames(tricky), QStringList({"q\"u", QString(QChar(0xE9))}));
}

QTEST_MAIN(TestDownloadEngine)
#include "test_download_engine.moc"
