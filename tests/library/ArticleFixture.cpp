/*
 * Builds one article's test data and registers it on a LoopbackHttpServer under paths derived from
 * the article id. The data is an enciphered zip holding a page and a stylesheet, generated MPEG
 * audio, sentence JSON and a small JPEG. make fills the fields, and serve maps each target to a
 * canned response. serve and articleData embed server.url, which carries the listening port, so
 * they belong after the server listens. plugDownloadPages sets the static PageFrames state a
 * download engine reads, and unplugDownloadPages resets each of those setters to null or false.
 */
#include "ArticleFixture.h"

#include "ZipFixture.h"
#include "bridge/PageFrames.h"
#include "library/LibraryStorage.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

QByteArray ArticleFixture::mpegAudio(int frames, uint seed)
{
    // An empty ID3v2 tag, then MPEG-1 layer III frames at 128 kb/s and 44.1 kHz (417 bytes
    // each) with random payloads.
    QByteArray audio("ID3\x04\0\0\0\0\0\0", 10);
    // Seeded generator, so a given seed always yields the same payload bytes.
    QRandomGenerator generator(seed);
    // Each frame adds a 4-byte header plus MpegFrameBytes - 4 random bytes; the 700 frames make
    // asks for give 10 + 700 × 417 = 291,910 bytes.
    for (int frame = 0; frame < frames; ++frame) {
        audio.append("\xFF\xFB\x90\x00", 4);
        for (int i = 0; i < MpegFrameBytes - 4; ++i)
            audio.append(char(generator.bounded(256)));
    }
    return audio;
}

ArticleFixture ArticleFixture::make(const QString& id)
{
    ArticleFixture article;
    article.id = id;
    article.page = QStringLiteral("<html><body><h1>Artículo %1</h1></body></html>").arg(id).toUtf8();
    // Enciphered with LibraryStorage's archive password, the same key the extraction code is
    // given; index.html holds exactly the bytes kept in page, so extracted content can be compared
    // with it.
    article.archive =
        ZipFixture::build({{QStringLiteral("index.html"), article.page},
                           {QStringLiteral("css/a.css"), QByteArrayLiteral("h1 { color: red; }")}},
                          LibraryStorage::archivePassword().toLatin1());

    // The seed is the first byte of the UTF-8 id, so ids sharing a first character get identical
    // audio.
    article.media = mpegAudio(700, uint(id.toUtf8().at(0)));

    // arg fills the single %1, which sits only in the first sentence's Spanish text.
    article.sentences =
        QStringLiteral("{\"sentences\":[{\"start\":0,\"es\":\"Buenos días %1\",\"zh\":\"早上好\"},"
                       "{\"start\":1800,\"es\":\"¿Qué tal?\",\"zh\":\"你好吗\"}]}")
            .arg(id)
            .toUtf8();

    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The QBuffer writes straight into article.thumbnail, so the JPEG bytes land in the returned
    // struct without a copy step.
    QBuffer buffer(&article.thumbnail);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return article;
}

QByteArray ArticleFixture::archiveTarget() const
{
    return "/api/v4/lumo/archive/" + id.toUtf8() + "?type=0";
}

QByteArray ArticleFixture::mediaLinkTarget() const
{
    return "/api/v3/media/Mp3/" + id.toUtf8();
}

QByteArray ArticleFixture::sentenceTarget() const
{
    return "/api/v4/lumo/sentence/" + id.toUtf8();
}

QByteArray ArticleFixture::mediaTarget() const
{
    return "/media/" + id.toUtf8() + "/stream";
}

QByteArray ArticleFixture::mediaFileTarget() const
{
    return "/files/" + id.toUtf8() + ".mp3";
}

// Static because the path ignores id; serving two articles on one server replaces the first
// thumbnail response, since setResponse inserts by target.
QByteArray ArticleFixture::thumbnailTarget()
{
    return "/x/pool/ab/CD12.JPG?v=3";
}

void ArticleFixture::serve(LoopbackHttpServer& server) const
{
    LoopbackHttpServer::Response archiveResponse;
    archiveResponse.contentType = "application/zip";
    archiveResponse.body = archive;
    server.setResponse(archiveTarget(), archiveResponse);

    LoopbackHttpServer::Response link;
    link.contentType = "application/json; charset=utf-8";
    link.body = '"' + server.url(QString::fromUtf8(mediaTarget())).toUtf8() + "\"\n";
    server.setResponse(mediaLinkTarget(), link);

    LoopbackHttpServer::Response redirect;
    redirect.status = 302;
    // A client following the media link therefore makes two requests, the stream path and then the
    // .mp3 path, before audio arrives.
    redirect.headers.append({"Location", server.url(QString::fromUtf8(mediaFileTarget())).toUtf8()});
    server.setResponse(mediaTarget(), redirect);

    LoopbackHttpServer::Response mediaResponse;
    mediaResponse.contentType = "audio/mpeg";
    mediaResponse.body = media;
    server.setResponse(mediaFileTarget(), mediaResponse);

    LoopbackHttpServer::Response sentenceResponse;
    sentenceResponse.contentType = "application/json; charset=utf-8";
    sentenceResponse.body = sentences;
    server.setResponse(sentenceTarget(), sentenceResponse);

    LoopbackHttpServer::Response image;
    image.contentType = "image/jpeg";
    image.body = thumbnail;
    server.setResponse(thumbnailTarget(), image);
}

QString ArticleFixture::articleData(const LoopbackHttpServer& server) const
{
    // The title wraps the id in escaped quotes, so for id 7 the parsed title reads Artículo "7";
    // %2 is the absolute thumbnail URL on this server.
    return QStringLiteral("{\"uuid\":\"%1\",\"title\":\"Artículo \\\"%1\\\"\",\"thumbnail_url\":\"%2\"}")
        .arg(id, server.url(QString::fromUtf8(thumbnailTarget())));
}

void ArticleFixture::plugDownloadPages(PageFrame* main, PageFrame* data, QNetworkAccessManager* manager)
{
    PageFrames::setMainFrame(main);
    PageFrames::setDataFrame(data);
    PageFrames::setDataNetworkManager(manager);
    PageFrames::setLibraryReady(true);
}

void ArticleFixture::unplugDownloadPages()
{
    PageFrames::setMainFrame(nullptr);
    PageFrames::setDataFrame(nullptr);
    PageFrames::setDataNetworkManager(nullptr);
    PageFrames::setLibraryReady(false);
}
