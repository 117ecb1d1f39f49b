/*
 * Checks the generated content folder against its own catalog. initTestCase loads the catalog's
 * articles and channels once, and every test reads the files those entries name, relative to
 * m_folder. Three tests are data-driven: their _data functions all call articleRows, which makes
 * each article one row named by its title. Much of the checking goes through external tools:
 * ffprobe and ffmpeg, started through run, measure media length, codecs and silences, and the
 * content generator builds the content a second time so the two copies can be compared byte for
 * byte.
 */
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The generated learning content, read the way the client reads it: archives opened with
// QuaZip and the archive password, the sentence JSON, and the audio whose pauses must fall
// where the sentence start times say.
class ServiceContentTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void catalogHasEnoughContent();
    // Each name_data slot fills the table that QtTest then feeds, row by row, to the slot of the
    // same name.
    void archivesOpenOnlyWithThePassword_data();
    void archivesOpenOnlyWithThePassword();
    void sentenceDataHasTheDocumentedShape_data();
    void sentenceDataHasTheDocumentedShape();
    void startTimesMatchTheAudio_data();
    void startTimesMatchTheAudio();
    void videoIsH264WithAac();
    void thumbnailsAreJpegPictures();
    void generationIsReproducible();

private:
    // Shared by the three _data slots. It adds a single "article" column and one row per catalog
    // article, so an empty catalog gives those tests no rows at all.
    void articleRows();
    QString path(const QString& relative) const { return m_folder + QLatin1Char('/') + relative; }
    // Returns standard output, or standard error when errorChannel is set. A timeout or a nonzero
    // exit logs a warning and returns an empty array, which the callers' JSON parsing turns into
    // an empty object.
    QByteArray run(const QString& program, const QStringList& arguments, bool errorChannel = false);

    // Root of the generated content; every file name in the catalog is relative to it and joined
    // on by path().
    QString m_folder;
    QJsonArray m_articles;
    QJsonArray m_channels;
};

// Used to open every archive entry; the archive test also requires that a wrong or null password
// does not produce the same bytes.
static const char* const archivePassword = "PRAVneatTQW_#lomvad481";

void ServiceContentTest::initTestCase()
{
    // The folder is fixed at build time by a macro, so the tests check already generated content
    // rather than building it first.
    m_folder = QStringLiteral(MIRAVELA_SERVICE_CONTENT);
    QFile catalog(path(QStringLiteral("catalog.json")));
    QVERIFY2(catalog.open(QIODevice::ReadOnly), qPrintable(catalog.fileName()));
    const QJsonObject root = QJsonDocument::fromJson(catalog.readAll()).object();
    m_articles = root.value(QStringLiteral("articles")).toArray();
    m_channels = root.value(QStringLiteral("channels")).toArray();
    // Only ffprobe is checked here; if ffmpeg is missing, run returns an empty log and
    // startTimesMatchTheAudio fails on its empty list of speech starts.
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty());
}

QByteArray ServiceContentTest::run(const QString& program, const QStringList& arguments, bool errorChannel)
{
    QProcess process;
    process.start(program, arguments);
    // Waits at most two minutes; a timeout and a failing exit are handled the same way.
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return {};
    }
    return errorChannel ? process.readAllStandardError() : process.readAllStandardOutput();
}

void ServiceContentTest::articleRows()
{
    QTest::addColumn<QJsonObject>("article");
    for (const QJsonValue& value : m_articles) {
        const QJsonObject article = value.toObject();
        QTest::newRow(qPrintable(article.value(QStringLiteral("title")).toString())) << article;
    }
}

void ServiceContentTest::catalogHasEnoughContent()
{
    // Lower bounds on the catalog: at least three channels and nine articles, one or more of which
    // must be video.
    QVERIFY(m_channels.size() >= 3);
    QVERIFY(m_articles.size() >= 9);
    int videos = 0;
    for (const QJsonValue& value : m_articles) {
        const QJsonObject article = value.toObject();
        // The comparison adds 1 for each video article and 0 for any other.
        videos += article.value(QStringLiteral("media_kind")).toString() == QStringLiteral("video");
        // Each of these five keys must name an existing file under the content folder.
        for (const char* key : {"thumbnail", "audio_file", "media_file", "archive_file", "sentence_file"})
            QVERIFY2(QFile::exists(path(article.value(QLatin1String(key)).toString())), key);
        // The client routes replies by these substrings of the URL; an id must not hold them.
        const QString id = article.value(QStringLiteral("uuid")).toString();
        // "mp3" is rejected in any letter case, while "sentence" is matched case-sensitively.
        QVERIFY(!id.contains(QStringLiteral("mp3"), Qt::CaseInsensitive) &&
                !id.contains(QStringLiteral("sentence")));
        QVERIFY(article.value(QStringLiteral("thumbnail")).toString().startsWith(QStringLiteral("pool/")));
    }
    QVERIFY(videos >= 1);
    for (const QJsonValue& value : m_channels)
        QVERIFY(QFile::exists(path(value.toObject().value(QStringLiteral("thumbnail")).toString())));

    // Keep the content small.
    qint64 total = 0;
    QDirIterator files(m_folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        total += QFileInfo(files.next()).size();
    // The limit is 8 × 1024 × 1024 = 8,388,608 bytes, summed over every file in every subfolder,
    // the catalog included.
    QVERIFY2(total < 8 * 1024 * 1024, qPrintable(QString::number(total)));
}

void ServiceContentTest::archivesOpenOnlyWithThePassword_data()
{
    articleRows();
}

void ServiceContentTest::archivesOpenOnlyWithThePassword()
{
    QFETCH(QJsonObject, article);
    QuaZip zip(path(article.value(QStringLiteral("archive_file")).toString()));
    // Opening the archive and listing its names needs no password; only the entry data is
    // protected.
    QVERIFY(zip.open(QuaZip::mdUnzip));
    const QStringList names = zip.getFileNameList();
    QVERIFY(names.contains(QStringLiteral("index.html")));
    QVERIFY(names.contains(QStringLiteral("css/article.css")));
    QVERIFY(names.contains(QStringLiteral("images/cover.jpg")));

    for (const QString& name : names) {
        QVERIFY(zip.setCurrentFile(name));
        QuaZipFileInfo64 info;
        QVERIFY(zip.getCurrentFileInfo(&info));
        // In the zip format, bit 0 of an entry's general-purpose flags marks it as encrypted, so
        // every entry must be encrypted.
        QVERIFY2(info.flags & 1, qPrintable(name + QStringLiteral(" is not encrypted")));

        QuaZipFile entry(&zip);
        QVERIFY(entry.open(QIODevice::ReadOnly, archivePassword));
        const QByteArray data = entry.readAll();
        QVERIFY(entry.atEnd());
        entry.close();
        QCOMPARE(entry.getZipError(), UNZ_OK); // the CRC matched
        // The bytes read must match the uncompressed size the archive records for the entry.
        QCOMPARE(qint64(data.size()), qint64(info.uncompressedSize));
        if (name == QStringLiteral("index.html")) {
            const QString page = QString::fromUtf8(data);
            // The title is compared in its HTML-escaped form, so a title "A & B" must appear in
            // the page as "A &amp; B".
            QVERIFY(page.contains(article.value(QStringLiteral("title")).toString().toHtmlEscaped()));
            QVERIFY(page.contains(QStringLiteral("href=\"css/article.css\"")));
            // One sentence element per sentence, matching the sentence_count that
            // sentenceDataHasTheDocumentedShape checks against the sentence JSON.
            QCOMPARE(page.count(QStringLiteral("class=\"sentence\"")),
                     article.value(QStringLiteral("sentence_count")).toInt());
        }
    }

    // A wrong or missing password never yields the page: the reader either refuses the entry
    // or ends in a zip error (scrambled deflate data, or a CRC mismatch for stored entries).
    for (const QString& name : names) {
        QVERIFY(zip.setCurrentFile(name));
        QuaZipFile plain(&zip);
        // The reference bytes come from reading the entry with the right password.
        QVERIFY(plain.open(QIODevice::ReadOnly, archivePassword));
        const QByteArray expected = plain.readAll();
        plain.close();
        for (const char* password : {"not the password", static_cast<const char*>(nullptr)}) {
            QuaZipFile entry(&zip);
            // A refused open counts as a pass, since the entry was not given out.
            if (!entry.open(QIODevice::ReadOnly, password))
                continue;
            const QByteArray data = entry.readAll();
            const int readError = entry.getZipError();
            entry.close();
            QVERIFY2(data != expected, qPrintable(name));
            // The read must differ from the real bytes and must also come back empty, or end in an
            // error during reading or at close.
            QVERIFY2(data.isEmpty() || readError != UNZ_OK || entry.getZipError() != UNZ_OK,
                     qPrintable(name));
        }
    }
}

void ServiceContentTest::sentenceDataHasTheDocumentedShape_data()
{
    articleRows();
}

void ServiceContentTest::sentenceDataHasTheDocumentedShape()
{
    QFETCH(QJsonObject, article);
    QFile file(path(article.value(QStringLiteral("sentence_file")).toString()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject data = QJsonDocument::fromJson(file.readAll()).object();
    // The sentence file must agree with the catalog on both uuid and media_type.
    QCOMPARE(data.value(QStringLiteral("uuid")).toString(), article.value(QStringLiteral("uuid")).toString());
    QCOMPARE(data.value(QStringLiteral("media_type")).toString(),
             article.value(QStringLiteral("media_type")).toString());
    const QJsonArray sentences = data.value(QStringLiteral("sentences")).toArray();
    const QJsonArray starts = data.value(QStringLiteral("start_times")).toArray();
    QCOMPARE(sentences.size(), article.value(QStringLiteral("sentence_count")).toInt());
    QCOMPARE(starts.size(), sentences.size());
    // Starting at -1 lets the first sentence begin at 0 ms.
    int previousEnd = -1;
    for (int i = 0; i < sentences.size(); ++i) {
        const QJsonObject sentence = sentences[i].toObject();
        QCOMPARE(sentence.value(QStringLiteral("index")).toInt(), i);
        const int start = sentence.value(QStringLiteral("start_ms")).toInt();
        const int end = sentence.value(QStringLiteral("end_ms")).toInt();
        QCOMPARE(starts[i].toInt(), start);
        // Sentences must be strictly ordered and must not touch: after a sentence that ends at
        // 1200 ms, the next must start at 1201 ms or later. Gaps between sentences are allowed.
        QVERIFY(start > previousEnd && end > start);
        previousEnd = end;
        const QString text = sentence.value(QStringLiteral("text")).toString();
        QVERIFY(!text.isEmpty());
        QVERIFY(!sentence.value(QStringLiteral("translation")).toString().isEmpty());
        const QJsonArray fills = sentence.value(QStringLiteral("fillwords")).toArray();
        QVERIFY(!fills.isEmpty());
        // Offsets are JavaScript (UTF-16) string indexes: QString::mid finds the word.
        for (const QJsonValue& value : fills) {
            const QJsonObject fill = value.toObject();
            // An offset past the end makes mid return an empty string, which fails unless the word
            // itself is empty.
            QCOMPARE(text.mid(fill.value(QStringLiteral("offset")).toInt(),
                              fill.value(QStringLiteral("length")).toInt()),
                     fill.value(QStringLiteral("word")).toString());
        }
        // Unlike fillwords, words may be an empty array, but every entry it holds must have a
        // known level and a non-empty explanation.
        for (const QJsonValue& value : sentence.value(QStringLiteral("words")).toArray()) {
            const QJsonObject word = value.toObject();
            QCOMPARE(text.mid(word.value(QStringLiteral("offset")).toInt(),
                              word.value(QStringLiteral("length")).toInt()),
                     word.value(QStringLiteral("word")).toString());
            QVERIFY(QStringList({"primary", "middle", "senior"})
                        .contains(word.value(QStringLiteral("level")).toString()));
            QVERIFY(!word.value(QStringLiteral("explain")).toString().isEmpty());
        }
    }
    // The last sentence must end before duration_ms in the sentence file, not the catalog's
    // duration_ms.
    QVERIFY(previousEnd < data.value(QStringLiteral("duration_ms")).toInt());
}

void ServiceContentTest::startTimesMatchTheAudio_data()
{
    articleRows();
}

void ServiceContentTest::startTimesMatchTheAudio()
{
    QFETCH(QJsonObject, article);
    const QString audio = path(article.value(QStringLiteral("audio_file")).toString());
    const int durationMs = article.value(QStringLiteral("duration_ms")).toInt();

    const QJsonObject probe =
        QJsonDocument::fromJson(run(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries",
                                                                "format=duration", "-of", "json", audio}))
            .object();
    const double seconds = probe.value(QStringLiteral("format"))
                               .toObject()
                               .value(QStringLiteral("duration"))
                               .toString()
                               .toDouble();
    // The encoder pads the last frame; the length stays within a few frames of the track.
    QVERIFY2(qAbs(seconds * 1000 - durationMs) < 150, qPrintable(QString::number(seconds)));

    // Speech resumes after each pause exactly where a sentence starts.
    const QByteArray log = run(QStringLiteral("ffmpeg"),
                               {"-hide_banner", "-nostats", "-i", audio, "-af",
                                "silencedetect=noise=-45dB:d=0.25", "-f", "null", "-"},
                               true);
    QList<double> speechStarts;
    static const QRegularExpression silenceEnd(QStringLiteral("silence_end: ([0-9.]+)"));
    for (auto match = silenceEnd.globalMatch(QString::fromUtf8(log)); match.hasNext();)
        speechStarts << match.next().captured(1).toDouble() * 1000;
    QVERIFY(!speechStarts.isEmpty());

    QFile file(path(article.value(QStringLiteral("sentence_file")).toString()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray starts =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("start_times")).toArray();
    for (const QJsonValue& value : starts) {
        const int start = value.toInt();
        // With sentence starts at 2000 ms and speech starts at 1960 and 5010 ms, nearest becomes
        // 40, which is under the 80 ms limit. Because only silence ends are counted, every
        // sentence, including one that starts at 0, must follow a detected pause.
        double nearest = 1e9;
        for (double speech : speechStarts)
            nearest = qMin(nearest, qAbs(speech - start));
        QVERIFY2(nearest < 80, qPrintable(QStringLiteral("no speech starts near %1 ms").arg(start)));
    }
}

void ServiceContentTest::videoIsH264WithAac()
{
    int videos = 0;
    for (const QJsonValue& value : m_articles) {
        const QJsonObject article = value.toObject();
        // Only video articles are probed here; the other media kinds are covered only by the audio
        // and sentence tests.
        if (article.value(QStringLiteral("media_kind")).toString() != QStringLiteral("video"))
            continue;
        ++videos;
        const QString file = path(article.value(QStringLiteral("media_file")).toString());
        QVERIFY(file.endsWith(QStringLiteral(".mp4")));
        const QJsonObject probe =
            QJsonDocument::fromJson(
                run(QStringLiteral("ffprobe"),
                    {"-v", "error", "-show_entries", "stream=codec_type,codec_name,height:format=duration",
                     "-of", "json", file}))
                .object();
        QStringList codecs;
        for (const QJsonValue& stream : probe.value(QStringLiteral("streams")).toArray()) {
            const QJsonObject s = stream.toObject();
            codecs << s.value(QStringLiteral("codec_type")).toString() + QLatin1Char(':') +
                          s.value(QStringLiteral("codec_name")).toString();
            // Every video stream must be 480 pixels high.
            if (s.value(QStringLiteral("codec_type")).toString() == QStringLiteral("video"))
                QCOMPARE(s.value(QStringLiteral("height")).toInt(), 480);
        }
        QVERIFY2(codecs.contains(QStringLiteral("video:h264")), qPrintable(codecs.join(' ')));
        QVERIFY2(codecs.contains(QStringLiteral("audio:aac")), qPrintable(codecs.join(' ')));
        const double seconds = probe.value(QStringLiteral("format"))
                                   .toObject()
                                   .value(QStringLiteral("duration"))
                                   .toString()
                                   .toDouble();
        // The tolerance here is 250 ms, looser than the 150 ms used for the audio tracks.
        QVERIFY(qAbs(seconds * 1000 - article.value(QStringLiteral("duration_ms")).toInt()) < 250);
    }
    // Without this check, a catalog with no video articles would pass the test without checking
    // anything.
    QVERIFY(videos >= 1);
}

void ServiceContentTest::thumbnailsAreJpegPictures()
{
    QStringList files;
    for (const QJsonValue& value : m_articles)
        files << value.toObject().value(QStringLiteral("thumbnail")).toString();
    for (const QJsonValue& value : m_channels)
        files << value.toObject().value(QStringLiteral("thumbnail")).toString();
    for (const QString& file : files) {
        QFile picture(path(file));
        QVERIFY(picture.open(QIODevice::ReadOnly));
        // The data is decoded as JPEG explicitly, so a picture in another format fails even when
        // its file name looks right.
        const QImage image = QImage::fromData(picture.readAll(), "JPG");
        QVERIFY2(!image.isNull(), qPrintable(file));
        QCOMPARE(image.size(), QSize(320, 180));
    }
}

void ServiceContentTest::generationIsReproducible()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString output = scratch.filePath(QStringLiteral("content"));
    // The second build runs into a temporary folder, with its own work folder, using two parallel
    // jobs.
    QStringList arguments{"--sources", QStringLiteral(MIRAVELA_CONTENT_SOURCES),
                          "--site",    QStringLiteral(MIRAVELA_SITE_SOURCES),
                          "--output",  output,
                          "--work",    scratch.filePath(QStringLiteral("work")),
                          "--jobs",    "2"};
    // The font argument is passed only when the build provides one.
    if (!QStringLiteral(MIRAVELA_CONTENT_FONT).isEmpty())
        arguments << "--font" << QStringLiteral(MIRAVELA_CONTENT_FONT);
    QProcess generator;
    generator.start(QStringLiteral(MIRAVELA_CONTENT_GENERATOR), arguments);
    // Gives the generator up to five minutes.
    QVERIFY(generator.waitForFinished(300000));
    QVERIFY2(generator.exitCode() == 0, generator.readAllStandardError().constData());

    int compared = 0;
    // The walk follows the existing folder, so every file there must also appear in the new output
    // with identical bytes; files that appear only in the new output are not compared.
    QDirIterator files(m_folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString built = files.next();
        const QString relative = QDir(m_folder).relativeFilePath(built);
        QFile a(built);
        QFile b(output + QLatin1Char('/') + relative);
        QVERIFY(a.open(QIODevice::ReadOnly));
        QVERIFY2(b.open(QIODevice::ReadOnly), qPrintable(relative));
        QVERIFY2(a.readAll() == b.readAll(), qPrintable(relative + QStringLiteral(" differs between runs")));
        ++compared;
    }
    // More than 40 files must have been compared, so a nearly empty content folder cannot pass.
    QVERIFY(compared > 40);
}

QTEST_GUILESS_MAIN(ServiceContentTest)
#include "ServiceContentTest.moc"
