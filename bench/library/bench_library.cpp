// Offline library figures: the cipher against qCompress/qUncompress alone on the same data,
// archive extraction against `unzip -P`, and twenty articles downloaded at once from a
// loopback server. Run with QT_QPA_PLATFORM=offscreen when there is no display.
#include "ArticleFixture.h"
#include "LoopbackHttpServer.h"

#include "app/Directories.h"
#include "bridge/PageFrame.h"
#include "bridge/PageFrames.h"
#include "library/ArchiveExtraction.h"
#include "library/DownloadEngine.h"
#include "library/FileCipher.h"
#include "library/LibraryStorage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
constexpr int SentenceDataSize = 20 * 1024 * 1024;
constexpr int ArchiveEntrySize = 5 * 1024 * 1024;
constexpr int ArchiveEntries = 10;
// Latin-1 bytes of the library's archive password, passed to zip and unzip as their -P argument.
const QByteArray ArchivePassword = LibraryStorage::archivePassword().toLatin1();

// Sentence data as the service sends it: a JSON array of timed Spanish sentences with
// their translations, about 20 MB.
const QByteArray& sentenceData()
{
    // Built once, on the first call, and kept until exit; the fixed seed gives the same bytes on
    // every run.
    static const QByteArray data = [] {
        static const char* const words[] = {"hola",   "mañana", "ciudad", "trabajo", "siempre", "¿qué",
                                            "tiempo", "música", "libro",  "escuela", "después", "años",
                                            "gente",  "país",   "nunca",  "noticia", "economía"};
        static const char* const translations[] = {"你好", "明天", "城市", "工作",
                                                   "总是", "时间", "音乐", "书"};
        QRandomGenerator generator(2024);
        QByteArray json = "[";
        // Appends whole records until the array reaches the limit, so the result ends a little
        // past 20 MiB. Each record gets start = index × 2370 (index 3 starts at 7110), 6 to 15
        // Spanish words, and half as many translation words (length 9 gives 4).
        for (int index = 0; json.size() < SentenceDataSize; ++index) {
            json += "{\"index\":" + QByteArray::number(index) +
                    ",\"start\":" + QByteArray::number(index * 2370) + ",\"es\":\"";
            const int length = 6 + int(generator.bounded(10));
            for (int i = 0; i < length; ++i)
                json += QByteArray(words[generator.bounded(int(std::size(words)))]) + ' ';
            json += "\",\"zh\":\"";
            for (int i = 0; i < length / 2; ++i)
                json += translations[generator.bounded(int(std::size(translations)))];
            json += "\"},";
        }
        // The loop always runs at least once, because "[" is shorter than the limit, so the last
        // byte is always a trailing comma that can become the closing bracket.
        json[json.size() - 1] = ']';
        return json;
    }();
    return data;
}

// The same cipher the library uses for its stored sentence files, so the figures match what the
// library pays.
FileCipher sentenceCipher()
{
    return LibraryStorage::sentenceFileCipher();
}

void qCompressAlone(benchmark::State& state)
{
    sentenceData(); // made before the clock runs
    for (auto _ : state)
        benchmark::DoNotOptimize(qCompress(sentenceData(), 9));
    // Counts the uncompressed input per iteration, so the MB/s figures of all four codec
    // benchmarks are measured against the same 20 MiB.
    state.SetBytesProcessed(state.iterations() * sentenceData().size());
}
// Each iteration takes long, so a five-second minimum gives enough of them for a steady figure.
BENCHMARK(qCompressAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

void cipherEncrypt(benchmark::State& state)
{
    sentenceData();
    FileCipher cipher = sentenceCipher();
    for (auto _ : state)
        benchmark::DoNotOptimize(cipher.encrypt(sentenceData()));
    state.SetBytesProcessed(state.iterations() * sentenceData().size());
}
BENCHMARK(cipherEncrypt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

void qUncompressAlone(benchmark::State& state)
{
    // Compressed at the same level 9 as qCompressAlone, outside the timed loop.
    const QByteArray compressed = qCompress(sentenceData(), 9);
    for (auto _ : state)
        benchmark::DoNotOptimize(qUncompress(compressed));
    state.SetBytesProcessed(state.iterations() * sentenceData().size());
}
BENCHMARK(qUncompressAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void cipherDecrypt(benchmark::State& state)
{
    FileCipher cipher = sentenceCipher();
    const QByteArray enciphered = cipher.encrypt(sentenceData());
    for (auto _ : state) {
        const QByteArray plain = cipher.decrypt(enciphered);
        // A size check only, cheap enough to keep inside the timed loop.
        if (plain.size() != sentenceData().size())
            state.SkipWithError("decrypt gave a different size");
        benchmark::DoNotOptimize(plain);
    }
    state.SetBytesProcessed(state.iterations() * sentenceData().size());
    // Shows how large the enciphered output is next to the 20 MiB input.
    state.counters["stored_bytes"] = double(enciphered.size());
}
BENCHMARK(cipherDecrypt)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 50 MB password-protected archive made by the zip tool, as the service makes its
// archives: half of each entry page-like text, half noise.
struct ArchiveFile
{
    // Declared before path, so the folder exists when path's initializer asks it for a file path.
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("article.zip"));
    qint64 extractedSize = 0;

    ArchiveFile()
    {
        QRandomGenerator generator(50);
        QDir().mkpath(folder.filePath(QStringLiteral("res")));
        for (int i = 0; i < ArchiveEntries; ++i) {
            // 2.5 MiB of text starting at byte i × 1000, so no two entries hold the same text.
            QByteArray content = sentenceData().mid(i * 1000, ArchiveEntrySize / 2);
            // Pads each entry to exactly 5 MiB: 5,242,880 − 2,621,440 = 2,621,440 bytes.
            QByteArray noise(ArchiveEntrySize - content.size(), Qt::Uninitialized);
            // Fills all of the uninitialized bytes with random words: 2,621,440 / 4 = 655,360
            // quint32 values. The random half does not compress, so extraction also has
            // stored-size work to do.
            generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            content += noise;
            // Ten entries of 5 MiB give the 50 MiB counted as extracted bytes per iteration.
            extractedSize += content.size();
            QFile entry(folder.filePath(QStringLiteral("res/part%1.bin").arg(i)));
            if (!entry.open(QIODevice::WriteOnly) || entry.write(content) != content.size())
                qFatal("cannot write the benchmark archive's files");
        }
        QProcess zip;
        // Run inside the folder, so the entries are stored as res/partN.bin relative paths.
        zip.setWorkingDirectory(folder.path());
        zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-P"),
                                          QString::fromLatin1(ArchivePassword), path, QStringLiteral("res")});
        // Waits with no timeout; a missing zip tool or a failed run stops the whole program.
        if (!zip.waitForFinished(-1) || zip.exitCode() != 0)
            qFatal("cannot make the benchmark archive: is zip installed?");
    }
};

ArchiveFile& archiveFile()
{
    // The archive is made on the first call and shared by both extraction benchmarks.
    static ArchiveFile archive;
    return archive;
}

void extractWithQuaZip(benchmark::State& state)
{
    archiveFile(); // made before the clock runs
    for (auto _ : state) {
        // A fresh target per iteration, deleted when the iteration ends, so every run extracts
        // into an empty folder.
        QTemporaryDir target;
        if (!extractArchive(archiveFile().path, target.path(), LibraryStorage::archivePassword(), QString()))
            state.SkipWithError("extraction failed");
    }
    state.SetBytesProcessed(state.iterations() * archiveFile().extractedSize);
}
BENCHMARK(extractWithQuaZip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void extractWithUnzip(benchmark::State& state)
{
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty()) {
        state.SkipWithError("unzip is not installed");
        return;
    }
    archiveFile();
    for (auto _ : state) {
        QTemporaryDir target;
        QProcess process;
        // -o overwrites without asking and -d sets the target, so unzip never waits for input.
        process.start(unzip, {QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("-P"),
                              QString::fromLatin1(ArchivePassword), archiveFile().path, QStringLiteral("-d"),
                              target.path()});
        // Exit code 1 is unzip's "warnings, but everything extracted".
        if (!process.waitForFinished(-1) || process.exitCode() > 1 ||
            QFileInfo(target.filePath(QStringLiteral("res/part9.bin"))).size() != ArchiveEntrySize)
            state.SkipWithError("unzip failed");
    }
    state.SetBytesProcessed(state.iterations() * archiveFile().extractedSize);
}
BENCHMARK(extractWithUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Counts the completion snippets that reach the main page.
class CompletionFrame : public PageFrame
{
public:
    QStringList finished;
    // Keeps only snippets that mention downloadFinished and answers every snippet with an empty
    // QVariant.
    QVariant evaluate(const QString& snippet) override
    {
        if (snippet.contains(QLatin1String("downloadFinished")))
            finished.append(snippet);
        return QVariant();
    }
};

void twentyArticlesAtOnce(benchmark::State& state)
{
    constexpr int Articles = 20;
    for (auto _ : state) {
        // Everything up to ResumeTiming is setup and stays out of the measured time.
        state.PauseTiming();
        // Clears what earlier iterations stored, so every iteration downloads all twenty articles
        // anew.
        QDir(dataDirectory()).removeRecursively();
        LoopbackHttpServer server;
        if (!server.listen()) {
            state.SkipWithError("no loopback server");
            return;
        }
        // Sends the library's requests to this iteration's loopback server.
        qputenv("MIRAVELA_API_HOST", server.host().toUtf8());
        QList<ArticleFixture> articles;
        for (int i = 0; i < Articles; ++i) {
            // Article ids run from 1001 to 1020, and each fixture registers its responses on the
            // server.
            articles.append(ArticleFixture::make(QString::number(1001 + i)));
            articles.last().serve(server);
        }
        QNetworkAccessManager manager;
        // Every reply this manager finishes is handed to the download engine.
        QObject::connect(&manager, &QNetworkAccessManager::finished, &DownloadEngine::downloadManager);
        CompletionFrame main;
        CompletionFrame data;
        // The frames and the manager are locals of this iteration, so they are registered here and
        // cleared again before the iteration ends.
        PageFrames::setMainFrame(&main);
        PageFrames::setDataFrame(&data);
        PageFrames::setDataNetworkManager(&manager);
        PageFrames::setLibraryReady(true);
        state.ResumeTiming();

        // All twenty downloads start before any event is processed, so they run at the same time.
        for (const ArticleFixture& article : articles)
            DownloadEngine::downloadArticle(article.articleData(server));
        QDeadlineTimer deadline(60000);
        // Waits in slices of up to 50 ms until the main frame has seen twenty completions, or
        // until 60 seconds have passed.
        while (main.finished.size() < Articles && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

        state.PauseTiming();
        // Fewer completions means the deadline expired.
        if (main.finished.size() != Articles)
            state.SkipWithError("not every article completed");
        for (const ArticleFixture& article : articles) {
            QFile archive(LibraryStorage::archivePath(article.id));
            QFile media(LibraryStorage::mediaPath(article.id));
            QFile sentences(LibraryStorage::sentencePath(article.id));
            FileCipher cipher = LibraryStorage::sentenceFileCipher();
            // Each stored file must equal the fixture byte for byte; the sentence file is compared
            // after decryption.
            if (!archive.open(QIODevice::ReadOnly) || archive.readAll() != article.archive ||
                !media.open(QIODevice::ReadOnly) || media.readAll() != article.media ||
                !sentences.open(QIODevice::ReadOnly) ||
                cipher.decrypt(sentences.readAll()) != article.sentences)
                state.SkipWithError("an article's files are wrong");
        }
        // Cleared before main, data and manager go out of scope at the end of the iteration.
        PageFrames::setMainFrame(nullptr);
        PageFrames::setDataFrame(nullptr);
        PageFrames::setDataNetworkManager(nullptr);
        // Let the finished replies go before their manager.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    // Twenty articles per iteration divided by the elapsed time gives articles per second.
    state.counters["articles"] =
        benchmark::Counter(Articles * double(state.iterations()), benchmark::Counter::kIsRate);
}
// A fixed three iterations, each downloading twenty articles.
BENCHMARK(twentyArticlesAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    // Qt has already removed its own options from argc and argv, so the benchmark library sees
    // only what remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
