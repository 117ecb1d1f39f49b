#pragma once

#include "app/Settings.h"
#include "bridge/PlaybackSession.h"
#include "bridge/SessionHost.h"
#include "media/PlayManager.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class LearningApi;
class MainWindow;
class Paragraph;
class PlayManagerPlayer;
class VideoEventFilter;
class PageFrame;
class QMessageBox;
class QNetworkReply;
class QWebView;

// The native object each page sees in its script scope: "WebApi" in the main page,
// "ListenApi" in the data page, "ParagraphApi" in the paragraph page. Its public slot names
// and argument names are the page API and are spelled exactly as the pages call them.
class WebApi : public QObject, private SessionHost
{
    Q_OBJECT
    // The service host ("host[:port]") the pages send their requests to.
    Q_PROPERTY(QString apiHost READ apiHost CONSTANT)
public:
    explicit WebApi(QWebView* parent);
    ~WebApi() override;

    // Binds this instance to its page by the object name of the view's parent widget:
    // "MainWindow", "dataDialog" or "paragraph".
    void bindView(QWebView* view);

    void setMainWindow(MainWindow* window);
    void setParagraphWindow(Paragraph* window);

    // The eight reading preferences this instance pushes with setSet.
    void setPreferences(const Preferences& preferences);
    const Preferences& preferences() const { return m_preferences; }

    // Pushes the preferences into the main page and the explanation tip into the paragraph page.
    void setSet(const QString& fontSize, const QString& theme, const QString& textAlign,
                const QString& fontFamily, const QString& explainState, const QString& explainTipState,
                const QString& translationState, const QString& playRepeatTimes);
    void setSet(const Preferences& preferences);

    // Places the video widget at the rectangle the main page reserves for it.
    void showVideoFrame();

    QString apiHost() const;
    int volume() const { return m_volume; }
    QString userInfo() const { return m_userInfo; }
    // The repeat state as the data page stored it or the page last set it.
    QString repeatState() const { return m_repeatState; }
    QString pageMode() const { return m_pageMode; }

    // The frame this instance is bound to (tests may substitute a recording frame).
    PageFrame* ownFrame() const { return m_frame; }
    void setOwnFrame(PageFrame* frame);

    // Created by the first medium of the main page; null before.
    KoDataBase::PlayManager* playManager() const { return m_playManager; }
    const PlaybackSession& session() const { return m_session; }

    // The program-wide player keys: they act through the session so the pages follow.
    void togglePlayback();
    void stepVolume(bool up);
    void stepSpeed(bool up);
    // The learner's record and review, published beside this object in the main page; opened
    // with the first main page.
    LearningApi* learningApi();

signals:
    // The current sentence and its translation as the page sends them to the desktop window;
    // the video subtitles follow them.
    void sentenceTextChanged(const QString& text);
    void translationTextChanged(const QString& text);

public slots:
    void openBrowser(const QString& param);
    void showInfo(const QString& info);
    void setSetDialog();
    void captureWord(const QString& url);
    void pageLoaded(const QString& frame);
    void setHtmlPage(const QString& htmlData, const QString& titleName);
    void setParagaraph(const QString& type, const QString& paragraph);
    void setPrintAble(bool able);

    void setDownloadingList(const QString& articleList);
    void downloadArticle(const QString& articleData);
    void downloadChannel(const QString& channelData);
    void updateArticleData(const QString& articleId, const QString& articleData);
    void downloadFinished(const QString& articleId);
    void setDownloadChannel(const QString& data);
    void setDownloadArticle(const QString& data, const QString& downloadState);
    void deleteArticleData(const QString& articleId, const QString& channelId);
    void deleteChannelData(const QString& channelId);
    void deleteDiskArticleData(const QString& articleId);
    void setDeleteArticleId(const QString& articleId);
    void historyLoaded();
    void delDownloadArticleId(const QString& articleId);
    void getDataFinished(const QString& type);
    void gotoLocal(const QString& channelId, const QString& articleId);
    void saveData(const QString& key, const QString& value);
    QString getFileContent(const QString& articleId, const QString& fileType);
    void gotoOnline();
    void getZipDir();
    // Article files without a record, offered back by the start page (see LibraryRecovery).
    int recoverOrphanedArticles();
    int deleteUnreadableOrphans();
    // One visit of an article for the history of study (JSON text).
    void recordStudy(const QString& visit);
    // The reader's print button: the print preview of the article shown.
    void printArticle();
    // True when requests go through a proxy the learner configured (failed connections may be its fault).
    bool proxyConfigured() const;

    void resetMedia();
    void initPlay(const QString& src, const QString& type, const QList<int>& startTime,
                  const QString& mediaType);
    void initPlay(const QString& src, const QString& type, const QList<int>& startTime);
    void setFmId(const QString& fmArticleId);
    void setState(const QString& stateName, const QString& state);
    void cancelPlay();
    void positionChanged(qint64 position);
    void play(qint64 position);
    void pause();
    void setClickState(const QString& state);
    void setVolume(int volume);
    void setLoadPositionState(const QString& loadPositionState);
    void loadPosition(int position);
    void setDictationIndex(int index);
    void setFillwordIndex(int index);
    void fillwordSuccessAction();
    void setPlayIndex(int index);
    void setTranslationState(const QString& translationState);
    void setDesktopState(const QString& desktopState);
    void raiseVideoFrame();
    void lowerVideoFrame();
    void jumpToNextSentence();
    void jumpToPreviousSentence();
    void queryState(const QString& type);
    void paraSetState(const QString& type, const QString& state);
    void setHideDisplayTipIndex(const QString& index);
    void setDragState(const QString& state);
    void paragraphFillwordSuccess();
    void saveExportFile(const QString& srouce, const QString& fileName);
    void setVideoFullscreen(const QString& state);
    void exitVideoFullscreen();
    // The player bar's speed indicator: back to normal speed.
    void resetSpeed();

    // Practice slots of ours, beside the page API above.
    // Plays at 0.75× (pitch kept) while slow, then back at the speed from before.
    void setSlowReplay(bool slow);
    // The learner's sentence padding for replays and loops, in milliseconds (0–500 each).
    void setSentencePadding(int beforeMs, int afterMs);
    // Library slot of ours: the whole stored download list in one crossing (JSON text
    // {channels, articles}), so the library renders once however many articles it holds.
    void setDownloadBatch(const QString& batch);
    // The main page's side of it: the list handed over, once.
    QString takeDownloadBatch();

private slots:
    void attachMainObject();
    void attachDataObject();
    void attachParagraphObject();
    void downloadManager(QNetworkReply* reply);
    void dealLrcDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void dealMp3DownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void dealArchiveDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void durationChanged(qint64 duration);
    void mediaStatusChanged(KoDataBase::PlayManager::MediaStatus mediaStatus);

private:
    SessionPlayer* createPlayer() override;
    void resolveOnlineSource(const QString& source, std::function<void(const QString&)> open) override;
    void placeVideo() override;
    void runLater(int milliseconds, std::function<void()> action) override;

    // Reads a data-page value as text; "" when the data page is missing.
    QString dataPageValue(const QString& key);
    void publishStoredState();

    Preferences m_preferences;

    int m_volume = 0;
    QString m_userInfo;
    QString m_repeatState;

    QPointer<MainWindow> m_mainWindow;
    QPointer<Paragraph> m_paragraphWindow;

    QString m_pageMode = QStringLiteral("online");
    std::unique_ptr<QMessageBox> m_infoBox;

    QWebView* m_view = nullptr;
    PageFrame* m_frame = nullptr;

    PlaybackSession m_session;
    KoDataBase::PlayManager* m_playManager = nullptr;
    std::unique_ptr<PlayManagerPlayer> m_player;
    std::unique_ptr<VideoEventFilter> m_videoFilter;

    int m_frameJitter = 0;
    // The speed a slow replay returns to; 0 while no slow replay is on.
    double m_speedBeforeSlowReplay = 0;

    LearningApi* m_learningApi = nullptr;
};
