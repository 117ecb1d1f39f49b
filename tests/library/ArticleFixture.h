#pragma once

#include "LoopbackHttpServer.h"

#include <QByteArray>
#include <QString>

class PageFrame;
class QNetworkAccessManager;

// One article as the service serves it: the archive, the media link and media, the
// sentence data and a thumbnail, set up on a loopback server.
struct ArticleFixture
{
    QString id;
    QByteArray page;
    QByteArray archive;
    QByteArray media;
    QByteArray sentences;
    QByteArray thumbnail;

    static ArticleFixture make(const QString& id);

    // MPEG audio that passes the media check: an ID3 tag and frames of MpegFrameBytes.
    static constexpr int MpegFrameBytes = 417;
    static QByteArray mpegAudio(int frames, uint seed);

    // The service's paths.
    QByteArray archiveTarget() const;
    QByteArray mediaLinkTarget() const;
    QByteArray sentenceTarget() const;
    // Where the media link points (answered with a redirect to mediaFileTarget).
    QByteArray mediaTarget() const;
    QByteArray mediaFileTarget() const;
    static QByteArray thumbnailTarget();

    // Serves all of it: the archive directly as application/zip, the media link as a
    // quoted URL in JSON, the media behind one ".mp3" redirect as audio/mpeg.
    void serve(LoopbackHttpServer& server) const;

    // The record a page hands to downloadArticle.
    QString articleData(const LoopbackHttpServer& server) const;

    // The pages and the data page's network manager a download engine works with, and the ready
    // library; unplug puts all of it back.
    static void plugDownloadPages(PageFrame* main, PageFrame* data, QNetworkAccessManager* manager);
    static void unplugDownloadPages();
};
