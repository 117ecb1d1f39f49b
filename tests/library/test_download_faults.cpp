/*
 * Runs every pairing of eight server faults with four article files through
 * DownloadEngine::downloadArticle against a loopback HTTP server. faults_data builds the 32 rows.
 * faults serves the good article, swaps one route for faultyResponse, downloads, then checks peak
 * memory, the files on disk, completeness and the snippet sent to the main frame, and finally
 * downloads the good article again to check recovery. settle decides a download is over by
 * comparing the requests CountingNetworkManager has created with the finished signals the spy has
 * recorded. init builds a fresh server, manager, spy and frames for each row, and cleanup tears
 * them down in reverse order.
 */
#include "ArticleFixture.h"
#include "LoopbackHttpServer.h"

#include "app/Directories.h"
#include "bridge/PageFrames.h"
#include "library/ArticleFileCheck.h"
#include "library/DownloadEngine.h"
#include "library/LibraryStorage.h"
#include "support/RecordingFrame.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

// Every way a server can fail one file of an article, against every file: the article never
// counts as complete with a bad file, no bad file stays on disk, memory stays bounded
// whatever the server sends, and a later good download completes the article.
namespace {
// Upper bound in milliseconds on settle's wait; if requests are still unfinished after it, settle
// returns false and the row fails.
constexpr int Timeout = 60000;
// The peak the download of one article may add to the process.
constexpr qint64 MemoryBound = 64 * 1024 * 1024;
// Larger than the memory bound, so a body held in memory shows.
constexpr qint64 OversizedBytes = 96 * 1024 * 1024;
// A stalled transfer is given up after this long.
constexpr int StallTimeoutMs = 1000;

// faultyResponse turns each value into a server answer, and faults_data pairs each value with each
// File.
enum class Fault
{
    CutBody,
    CutWithoutLength,
    WrongType,
    EmptyBody,
    OversizedBody,
    RedirectLoop,
    ServerError,
    SlowBody,
};

// The order of these enumerators is load-bearing: faultyResponse and faults index arrays with
// int(file), so Archive, Sentence, Media and Thumbnail must stay 0 to 3 in the order of those
// arrays.
enum class File
{
    Archive,
    Sentence,
    Media,
    Thumbnail,
};

const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::CutBody:
        return "cut body";
    case Fault::CutWithoutLength:
        return "cut body without Content-Length";
    case Fault::WrongType:
        return "wrong type";
    case Fault::EmptyBody:
        return "empty body";
    case Fault::OversizedBody:
        return "oversized body";
    case Fault::RedirectLoop:
        return "redirect loop";
    case Fault::ServerError:
        return "500";
    case Fault::SlowBody:
        return "slow body";
    }
    return "";
}

const char* fileName(File file)
{
    switch (file) {
    case File::Archive:
        return "archive";
    case File::Sentence:
        return "sentence";
    case File::Media:
        return "media";
    case File::Thumbnail:
        return "thumbnail";
    }
    return "";
}

// Kilobytes of a line of /proc/self/status.
qint64 statusBytes(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line reads like "VmRSS:   123456 kB"; the first word after the colon is taken as
        // kilobytes, so 123456 becomes 126418944 bytes. A missing field or an unreadable file
        // gives -1.
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Starts a new peak of the resident set (Linux: "5" into clear_refs); its current size.
qint64 resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // If clear_refs cannot be opened the peak is not reset, so VmHWM may still hold an earlier,
    // higher peak and the memory check can only get stricter.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusBytes("VmRSS");
}

// created counts each request passed through createRequest; settle compares it with the finished
// spy's count to know when nothing is left in flight.
class CountingNetworkManager : public QNetworkAccessManager
{
public:
    int created = 0;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* data) override
    {
        ++created;
        return QNetworkAccessManager::createRequest(operation, request, data);
    }
};

// Route of the file being broken; the thumbnail route is the same for every article, while the
// other three come from the article itself.
QByteArray faultTarget(const ArticleFixture& article, File file)
{
    switch (file) {
    case File::Archive:
        return article.archiveTarget();
    case File::Sentence:
        return article.sentenceTarget();
    case File::Media:
        return article.mediaFileTarget();
    case File::Thumbnail:
        return ArticleFixture::thumbnailTarget();
    }
    return {};
}

// The good answer for file, changed by fault.
LoopbackHttpServer::Response faultyResponse(const ArticleFixture& article, File file, Fault fault,
                                            const LoopbackHttpServer& server)
{
    LoopbackHttpServer::Response response;
    // Both arrays are indexed by int(file), so their entries follow the File enumerator order.
    const QByteArray types[] = {"application/zip", "application/json; charset=utf-8", "audio/mpeg",
                                "image/jpeg"};
    const QByteArray bodies[] = {article.archive, article.sentences, article.media, article.thumbnail};
    response.contentType = types[int(file)];
    response.body = bodies[int(file)];
    const QByteArray html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    switch (fault) {
    case Fault::CutBody:
        // The body is cut after half its bytes, so a 1000-byte archive stops after 500; unlike
        // CutWithoutLength, the length header is not omitted.
        response.cutAfter = response.body.size() / 2;
        break;
    case Fault::CutWithoutLength:
        response.cutAfter = response.body.size() / 2;
        response.omitContentLength = true;
        break;
    case Fault::WrongType: {
        // Bodies of the wrong kind: 9 bytes of text and a 1-byte MP3 sent as what the route
        // did not expect, HTML labelled as JSON and as a picture.
        const QByteArray wrong[] = {"not a zip", "\xFF", html, html};
        response.body = wrong[int(file)];
        if (file == File::Archive || file == File::Media)
            response.contentType = "application/octet-stream";
        break;
    }
    case Fault::EmptyBody:
        response.body.clear();
        break;
    case Fault::OversizedBody:
        // Only the first 16 real bytes are kept. generatedSize at OversizedBytes exceeds
        // MemoryBound, so a client that holds the whole body in memory fails the peak check in
        // faults.
        response.body = response.body.left(16);
        response.generatedSize = OversizedBytes;
        // Spaces for the sentence JSON, zero bytes for the other files.
        response.filler = file == File::Sentence ? ' ' : '\0';
        break;
    case Fault::RedirectLoop: {
        response.status = 302;
        response.body = html;
        response.contentType = "text/html";
        // Location points back at the faulty route itself, so each answer redirects to itself; for
        // the archive it points at /loop.zip, which faults also serves with this same response, so
        // that route loops too.
        const QByteArray loop = file == File::Archive ? "/loop.zip" : faultTarget(article, file);
        response.headers.append({"Location", server.url(QString::fromUtf8(loop)).toUtf8()});
        break;
    }
    case Fault::ServerError:
        response.status = 500;
        response.contentType = "application/json";
        response.body = R"({"error":"internal","message":"服务器内部错误"})";
        break;
    case Fault::SlowBody:
        // The body stops at half its size. initTestCase sets the engine's transfer timeout to
        // StallTimeoutMs, far below settle's Timeout.
        response.holdAfter = response.body.size() / 2;
        break;
    }
    return response;
}

QStringList dataDirectoryEntries()
{
    // Hidden entries are included and the list is sorted, so the literal comparison at the end of
    // faults is order-stable and also sees hidden leftovers.
    QStringList entries =
        QDir(dataDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    entries.sort();
    return entries;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty array, so a comparison with the article's bytes
    // fails instead of the test stopping.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(File)

class TestDownloadFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void faults_data();
    void faults();

private:
    // Waits until every request made so far has finished and nothing new follows.
    bool settle();
    QString thumbnailPath() const { return dataDirectory() + QStringLiteral("ab//cd12.jpg"); }

    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<CountingNetworkManager> m_manager;
    std::unique_ptr<QSignalSpy> m_finished;
    std::unique_ptr<RecordingFrame> m_main;
    std::unique_ptr<RecordingFrame> m_data;
    ArticleFixture m_article;
};

void TestDownloadFaults::initTestCase()
{
    // QSignalSpy needs the QNetworkReply* argument type of finished registered before it can
    // record the signal.
    qRegisterMetaType<QNetworkReply*>();
    // Set once before any row, so every download in the run uses the short stall timeout.
    DownloadEngine::setTransferTimeout(StallTimeoutMs);
}

void TestDownloadFaults::init()
{
    // Each row starts from an empty data directory and a newly listening server, whose host is put
    // in the environment before any download is started.
    TestEnvironment::clearDataDirectory();
    m_server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_server->listen());
    qputenv("MIRAVELA_API_HOST", m_server->host().toUtf8());
    m_manager = std::make_unique<CountingNetworkManager>();
    connect(m_manager.get(), &QNetworkAccessManager::finished, this, &DownloadEngine::downloadManager);
    // The spy watches the same manager whose created counter settle compares against, so both must
    // exist before downloadArticle is called.
    m_finished = std::make_unique<QSignalSpy>(m_manager.get(), &QNetworkAccessManager::finished);
    m_main = std::make_unique<RecordingFrame>();
    m_data = std::make_unique<RecordingFrame>();
    ArticleFixture::plugDownloadPages(m_main.get(), m_data.get(), m_manager.get());
    m_article = ArticleFixture::make(QStringLiteral("42"));
}

void TestDownloadFaults::cleanup()
{
    // Pages are unplugged while the manager they were plugged with still exists; the spy goes
    // before the manager it watches, and the server last.
    ArticleFixture::unplugDownloadPages();
    m_finished.reset();
    m_manager.reset();
    m_server.reset();
}

bool TestDownloadFaults::settle()
{
    QDeadlineTimer deadline(Timeout);
    // A round is quiet when every created request has finished. Five quiet rounds in a row, about
    // 100 ms at 20 ms each, are required, so a request started after a finish resets the count to
    // 0.
    int quietRounds = 0;
    while (quietRounds < 5 && !deadline.hasExpired()) {
        QTest::qWait(20);
        quietRounds = m_finished->count() == m_manager->created ? quietRounds + 1 : 0;
    }
    // Replies released with deleteLater are destroyed here, before the caller measures memory and
    // inspects files.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return quietRounds == 5;
}

void TestDownloadFaults::faults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<File>("file");
    // 8 faults times 4 files make 32 rows, named like "cut body, archive".
    for (Fault fault : {Fault::CutBody, Fault::CutWithoutLength, Fault::WrongType, Fault::EmptyBody,
                        Fault::OversizedBody, Fault::RedirectLoop, Fault::ServerError, Fault::SlowBody}) {
        for (File file : {File::Archive, File::Sentence, File::Media, File::Thumbnail})
            QTest::addRow("%s, %s", faultName(fault), fileName(file)) << fault << file;
    }
}

void TestDownloadFaults::faults()
{
    QFETCH(Fault, fault);
    QFETCH(File, file);
    const QString id = m_article.id;
    // The whole good article is served first, so that the setResponse call that follows replaces
    // only the one faulty route.
    m_article.serve(*m_server);
    const LoopbackHttpServer::Response response = faultyResponse(m_article, file, fault, *m_server);
    m_server->setResponse(faultTarget(m_article, file), response);
    if (fault == Fault::RedirectLoop && file == File::Archive)
        m_server->setResponse("/loop.zip", response);

    // The baseline is taken right after the peak is reset, so peak minus baseline is what this
    // download added.
    const qint64 baseline = resetPeakMemory();
    DownloadEngine::downloadArticle(m_article.articleData(*m_server));
    QVERIFY(settle());
    const qint64 peak = statusBytes("VmHWM");
    qInfo("peak memory %lld MB above %lld MB", (peak - baseline) >> 20, baseline >> 20);
    // For example, a 40 MB rise passes, while a 96 MB oversized body held in memory would exceed
    // the 64 MB bound.
    QVERIFY2(peak - baseline < MemoryBound, qPrintable(QStringLiteral("%1 MB").arg((peak - baseline) >> 20)));

    // The failing file is not there; whatever is there passes its check.
    const QString paths[] = {LibraryStorage::archivePath(id), LibraryStorage::sentencePath(id),
                             LibraryStorage::mediaPath(id), thumbnailPath()};
    // paths is indexed by int(file), like the arrays in faultyResponse; the thumbnail path is
    // last.
    QVERIFY(!QFileInfo::exists(paths[int(file)]));
    if (QFileInfo::exists(paths[0]))
        QVERIFY(ArticleFileCheck::isValidArchive(paths[0]));
    if (QFileInfo::exists(paths[1]))
        QVERIFY(ArticleFileCheck::isValidSentenceFile(paths[1]));
    if (QFileInfo::exists(paths[2]))
        QVERIFY(ArticleFileCheck::isValidMediaFile(paths[2]));
    // The exact script the main frame receives when the article is finished; it must not appear
    // for a failed article file.
    const QString completion =
        QStringLiteral("if(window.downloadData){downloadData.downloadFinished('%1');}").arg(id);
    if (file == File::Thumbnail) {
        // The thumbnail is no part of the article's completeness.
        QVERIFY(LibraryStorage::isArticleComplete(id));
    } else {
        QVERIFY(!LibraryStorage::isArticleComplete(id));
        QVERIFY(!m_main->snippets.contains(completion));
    }
    // No temporary file is left behind.
    QStringList expected;
    // expected holds the final names of the files that exist; anything else in the data directory
    // that starts with "42." is a leftover.
    for (const QString& path : paths) {
        if (QFileInfo::exists(path))
            expected.append(QFileInfo(path).fileName());
    }
    const QStringList entries = dataDirectoryEntries().filter(QRegularExpression(QStringLiteral("^42\\.")));
    // Comparing counts of "42."-prefixed names catches any extra temporary file. The thumbnail
    // lives under a subdirectory, so it is not counted here.
    QCOMPARE(entries.size(), expected.filter(QRegularExpression(QStringLiteral("^42\\."))).size());

    // A later good download completes the article.
    m_server->release();
    // Serving the good article again replaces the faulty route, and the snippets from the failed
    // run are cleared before the second download so only its completion is seen.
    m_article.serve(*m_server);
    m_main->snippets.clear();
    DownloadEngine::downloadArticle(m_article.articleData(*m_server));
    QVERIFY(settle());
    QVERIFY(LibraryStorage::isArticleComplete(id));
    QVERIFY(m_main->snippets.contains(completion));
    // The archive and media must equal the served bytes exactly; the sentence file is not compared
    // byte for byte here.
    QCOMPARE(readFile(paths[0]), m_article.archive);
    QCOMPARE(readFile(paths[2]), m_article.media);
    QCOMPARE(QImage(thumbnailPath()).size(), QSize(16, 16));
    // After recovery the data directory holds exactly the three article files and the thumbnail's
    // directory, with nothing hidden besides.
    QCOMPARE(dataDirectoryEntries(), QStringList({"42.bin", "42.rar", "42.zip", "ab"}));
}

QTEST_MAIN(TestDownloadFaults)
#include "test_download_faults.moc"
