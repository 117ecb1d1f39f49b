#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class DownloadCheck;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The native side's own HTTP work: the update check, the redirect look-up of a media URL and
// file downloads. Callers pass callbacks; everything runs on the GUI thread. Its requests carry
// the agent headers but no authorization, and go through the system proxy.
class HttpManager
{
public:
    enum NetwordReplyType
    {
        ReplyFinished = 0,
        ReplyError = 1,
        ReplyTimeout = 2
    };

    using RequestCallback = std::function<void(QNetworkReply* reply, NetwordReplyType type)>;
    using ResultCallback = std::function<void(bool ok, const QString& text)>;
    using ProgressCallback = std::function<void(qint64 received, qint64 total)>;

    static constexpr int kTimeoutMs = 5000;

    // The process-wide helper, created on first use and never destroyed.
    static HttpManager* instance();

    HttpManager(const HttpManager&) = delete;
    HttpManager& operator=(const HttpManager&) = delete;

    // Points request at path on the service's API host and sets the agent headers.
    void setupRequest(const QString& path, QNetworkRequest& request) const;

    // GETs path from the API host. callback receives ReplyError and ReplyFinished as the reply
    // reports them, and always ReplyTimeout last, kTimeoutMs after the start (a reply still
    // running then is aborted first). The reply is deleted after that last call.
    void get(const QString& path, RequestCallback callback);

    // HEADs url; on a 301 or 302 answer calls back (true, the Location with "%2F" and "%3D"
    // lowered), otherwise (false, url).
    void head(const QString& url, ResultCallback callback);

    // Asks the service whether a newer client exists: (true, the answer) or (false, "").
    void checkUpdate(ResultCallback callback);

    // Downloads url (after following one redirect found by head) into target + ".tmp" and
    // renames that to target when complete; done(true, target) then. A transfer that fails
    // ends in done(false, reason) with the temporary file removed and any earlier target kept.
    // After cancel() the next progress step drops the transfer without calling done.
    void downloadFile(const QString& url, const QString& target, ProgressCallback progress,
                      ResultCallback done);

    // As downloadFile, but every byte also goes through check as it arrives: more bytes than the
    // release has stop the transfer at once, and a file whose size or SHA-256 differs is removed.
    // Either ends in done(false, fileCheckFailed()); target is only written with a matching file.
    void downloadVerified(const QString& url, const QString& target, std::shared_ptr<DownloadCheck> check,
                          ProgressCallback progress, ResultCallback done);

    // The failure text of a download that did not match its check.
    static QString fileCheckFailed();

    void cancel();

private:
    HttpManager();
    ~HttpManager() = default;

    void transfer(const QString& url, const QString& target, const std::shared_ptr<DownloadCheck>& check,
                  const ProgressCallback& progress, const ResultCallback& done);

    QNetworkAccessManager* m_manager = nullptr;
    bool m_cancelled = false;
};
