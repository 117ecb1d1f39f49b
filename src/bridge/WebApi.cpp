/*
 * Implements the native object the three pages call into. bindView picks the page by the parent
 * widget's object name, registers its frame with PageFrames and republishes the object whenever
 * that frame clears its script scope. Page calls either run here or pass straight to the download
 * engine and library operations; answers go back as snippets built with Snippet::build and
 * evaluated in a frame. Stored volume, user info, repeat state and mode flow from the data page
 * through publishStoredState into the main page and the playback session, while preferences are
 * pushed from m_preferences. Instances without a main window drop the calls that need one.
 */
#include "bridge/WebApi.h"

#include "app/Configuration.h"
#include "app/Directories.h"
#include "app/MainWindow.h"
#include "app/WebView.h"
#include "bridge/PageFrames.h"
#include "bridge/Paragraph.h"
#include "bridge/PlayManagerPlayer.h"
#include "bridge/Snippet.h"
#include "bridge/WebPageFrame.h"
#include "learning/LearningApi.h"
#include "library/DownloadEngine.h"
#include "library/LibraryOperations.h"
#include "library/LibraryRecovery.h"
#include "media/VideoEventFilter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

// The view is the QObject parent, so this object is destroyed with it.
WebApi::WebApi(QWebView* parent) : QObject(parent) {}

WebApi::~WebApi()
{
    if (m_videoFilter)
        qApp->removeEventFilter(m_videoFilter.get());
}

QString WebApi::apiHost() const
{
    return Configuration::apiHost();
}

void WebApi::setMainWindow(MainWindow* window)
{
    // A QPointer, so it reads null once the window is gone; each window action checks it.
    m_mainWindow = window;
    // Only the main page plays media: it has the window the video goes into.
    m_session.setHost(window ? this : nullptr);
}

void WebApi::setPreferences(const Preferences& preferences)
{
    m_preferences = preferences;
    // Each new set of preferences also resets the session's repeat target.
    m_session.setRepeatTarget(preferences.playRepeatTimes);
}

void WebApi::setOwnFrame(PageFrame* frame)
{
    m_frame = frame;
    // Keeps the session's frame the same as this instance's, whichever page bindView chose.
    m_session.setFrame(frame);
}

void WebApi::setParagraphWindow(Paragraph* window)
{
    m_paragraphWindow = window;
}

void WebApi::bindView(QWebView* view)
{
    QWebFrame* webFrame = view->page()->mainFrame();
    // A view without a parent widget gets an empty role, matches none of the three branches and is
    // neither registered nor published.
    const QString role = view->parentWidget() ? view->parentWidget()->objectName() : QString();
    auto frame = new WebPageFrame(webFrame);

    if (role == QLatin1String("MainWindow")) {
        PageFrames::setMainFrame(frame);
        setOwnFrame(frame);
        m_view = view;
        // Publishing now covers the page already loaded; the connection republishes after each new
        // load, which clears the window object and the names on it.
        attachMainObject();
        connect(webFrame, &QWebFrame::javaScriptWindowObjectCleared, this, &WebApi::attachMainObject);
    }
    if (role == QLatin1String("dataDialog")) {
        PageFrames::setDataFrame(frame);
        setOwnFrame(frame);
        // The data page's manager is shared so captureWord can send through it, and every reply it
        // finishes goes through downloadManager to the download engine.
        QNetworkAccessManager* manager = view->page()->networkAccessManager();
        PageFrames::setDataNetworkManager(manager);
        connect(manager, &QNetworkAccessManager::finished, this, &WebApi::downloadManager);
        attachDataObject();
        connect(webFrame, &QWebFrame::javaScriptWindowObjectCleared, this, &WebApi::attachDataObject);
    }
    if (role == QLatin1String("paragraph")) {
        PageFrames::setParagraphFrame(frame);
        setOwnFrame(frame);
        attachParagraphObject();
        connect(webFrame, &QWebFrame::javaScriptWindowObjectCleared, this, &WebApi::attachParagraphObject);
    }
}

namespace {
void publish(PageFrame* frame, const QString& name, QObject* object)
{
    // Frames of other PageFrame kinds, and frames whose web frame is gone, are skipped; with
    // QtOwnership the page's script never deletes the object.
    if (auto webFrame = dynamic_cast<WebPageFrame*>(frame); webFrame && webFrame->frame())
        webFrame->frame()->addToJavaScriptWindowObject(name, object, QWebFrame::QtOwnership);
}
} // namespace

void WebApi::attachMainObject()
{
    // The learning object is created here on first use, so its database opens only once a main
    // page is bound.
    publish(PageFrames::mainFrame(), QStringLiteral("WebApi"), this);
    publish(PageFrames::mainFrame(), QStringLiteral("LearningApi"), learningApi());
}

LearningApi* WebApi::learningApi()
{
    // Parented to this object, so it lives and is deleted with it; later calls return the same
    // instance.
    if (!m_learningApi)
        m_learningApi = new LearningApi(dataDirectory() + QStringLiteral("learning.sqlite"), this);
    return m_learningApi;
}

void WebApi::attachDataObject()
{
    publish(PageFrames::dataFrame(), QStringLiteral("ListenApi"), this);
}

void WebApi::attachParagraphObject()
{
    publish(PageFrames::paragraphFrame(), QStringLiteral("ParagraphApi"), this);
}

void WebApi::openBrowser(const QString& param)
{
    const QUrl url(param, QUrl::TolerantMode);
    // Text that does not parse as a URL is only logged; nothing is opened.
    if (!url.isValid()) {
        qWarning("openBrowser: not a URL: %s", qUtf8Printable(param));
        return;
    }
    QDesktopServices::openUrl(url);
}

void WebApi::showInfo(const QString& info)
{
    // Only the main page's instance knows its window; a box placed relative to nothing would
    // land in a corner of the screen, so the other pages get none.
    if (!m_mainWindow)
        return;
    // The box is built once and reused, so repeated messages replace its text instead of opening
    // more windows.
    if (!m_infoBox) {
        m_infoBox = std::make_unique<QMessageBox>();
        m_infoBox->setFont(QFont(QStringLiteral("Microsoft YaHei UI")));
        m_infoBox->setWindowTitle(QStringLiteral("Miravela"));
        m_infoBox->setIcon(QMessageBox::Information);
    }
    m_infoBox->setText(info);
    m_infoBox->show();
    const QRect window = m_mainWindow->geometry();
    // Centres the box on the window: a window at x 100, width 800 and a box 300 wide give x = 400
    // + 100 - 150 = 350.
    const int x = window.width() / 2 + window.x() - m_infoBox->width() / 2;
    const int y = window.height() / 2 + window.y() - m_infoBox->height() / 2;
    m_infoBox->setGeometry(x, y, m_infoBox->width(), m_infoBox->height());
}

void WebApi::setSetDialog()
{
    if (m_mainWindow)
        m_mainWindow->showPreferencesDialog();
}

void WebApi::captureWord(const QString& url)
{
    // Without a data page there is no manager and the request is dropped; its reply reaches
    // downloadManager through the connection made in bindView.
    if (QNetworkAccessManager* manager = PageFrames::dataNetworkManager())
        manager->get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
}

void WebApi::setSet(const QString& fontSize, const QString& theme, const QString& textAlign,
                    const QString& fontFamily, const QString& explainState, const QString& explainTipState,
                    const QString& translationState, const QString& playRepeatTimes)
{
    Q_UNUSED(playRepeatTimes) // used natively by the dictation exercise
    // The page function takes its values in its own order.
    evaluateIn(PageFrames::mainFrame(),
               Snippet::build(QStringLiteral("setSet('%1', '%2', '%3', '%4', '%5', '%6', '%7');"), fontSize,
                              theme, translationState, explainState, explainTipState, fontFamily, textAlign));
    // The paragraph page receives only the explanation tip state.
    evaluateIn(
        PageFrames::paragraphFrame(),
        Snippet::build(QStringLiteral("paragraph.saveState('explainTipState', '%1');"), explainTipState));
}

void WebApi::setSet(const Preferences& preferences)
{
    // The stored fontLevel is what the page receives as fontSize.
    setSet(preferences.fontLevel, preferences.theme, preferences.textAlign, preferences.fontFamily,
           preferences.explainState, preferences.explainTipState, preferences.translationState,
           preferences.playRepeatTimes);
}

QString WebApi::dataPageValue(const QString& key)
{
    // The key is escaped into the snippet, and the script's result is turned into text.
    return evaluateIn(PageFrames::dataFrame(), Snippet::build(QStringLiteral("getData('%1');"), key))
        .toString();
}

void WebApi::pageLoaded(const QString& frame)
{
    qDebug("Page loaded: %s", qUtf8Printable(frame));
    // The index page copies only the download state, and the paragraph page is only given the
    // fixed language "es"; neither publishes the stored state.
    if (frame == QLatin1String("index")) {
        const QString downloadState = dataPageValue(QStringLiteral("downloadState"));
        evaluateIn(PageFrames::mainFrame(),
                   Snippet::build(QStringLiteral("setData('downloadState', '%1');"), downloadState));
        return;
    }
    if (frame == QLatin1String("paragraph")) {
        evaluateIn(PageFrames::paragraphFrame(),
                   Snippet::build(QStringLiteral("paragraph.setLang('%1');"), QStringLiteral("es")));
        return;
    }
    // Every other page name, "online" included, publishes the stored state; recovery is offered
    // only for "online" on the instance with a main window.
    publishStoredState();
    // Files left without records by an earlier run are offered back once the start page shows.
    if (frame == QLatin1String("online") && m_mainWindow)
        LibraryRecovery::offerOnce();
}

void WebApi::publishStoredState()
{
    setSet(m_preferences);
    evaluateIn(PageFrames::dataFrame(), QStringLiteral("ListenDb.getDownloadData();"));

    QString volumeText = dataPageValue(QStringLiteral("volume"));
    // Stored values can come back quoted: "\"35\"" becomes "35" and then 35; text that is not a
    // number, empty included, gives 0.
    volumeText.remove(QLatin1Char('"'));
    m_volume = volumeText.toInt(nullptr, 10);
    // The session learns the volume before the main page does.
    m_session.rememberVolume(m_volume);
    evaluateIn(PageFrames::mainFrame(),
               Snippet::build(QStringLiteral("setData('volume', '%1');"), QString::number(m_volume)));

    // The user info goes on as stored, quotes kept, escaped by build.
    m_userInfo = dataPageValue(QStringLiteral("userInfo"));
    evaluateIn(PageFrames::mainFrame(),
               Snippet::build(QStringLiteral("setData('userInfo', '%1');"), m_userInfo));

    // The playback session holds the repeat state from here on.
    QString repeatState = dataPageValue(QStringLiteral("repeatState"));
    repeatState.remove(QLatin1Char('"'));
    m_repeatState = repeatState;
    // An empty or unparsable repeat state leaves the session's repeat as it was, while
    // m_repeatState and the page still get the text.
    const auto repeat = repeatState.isEmpty() ? std::nullopt : PageState::parseRepeat(repeatState);
    if (repeat)
        m_session.setRepeat(*repeat);
    evaluateIn(PageFrames::mainFrame(),
               Snippet::build(QStringLiteral("setData('repeatState', '%1');"), repeatState));

    // The exercise the learner last chose.
    evaluateIn(PageFrames::mainFrame(), Snippet::build(QStringLiteral("setData('mode', '%1');"),
                                                       dataPageValue(QStringLiteral("mode"))));

    // Readiness is raised only here, after every stored value above has been sent.
    PageFrames::setLibraryReady(true);
    evaluateIn(PageFrames::dataFrame(), QStringLiteral("ListenDb.getArticleData();"));
}

void WebApi::setHtmlPage(const QString& htmlData, const QString& titleName)
{
    // This and the following window forwards do nothing on instances without a main window.
    if (m_mainWindow)
        m_mainWindow->setHtmlPage(htmlData, titleName);
}

void WebApi::setPrintAble(bool able)
{
    if (m_mainWindow)
        m_mainWindow->setPrintAble(able);
}

void WebApi::setTranslationState(const QString& translationState)
{
    if (m_mainWindow)
        m_mainWindow->setTranslationState(translationState);
}

// Downloads and the local library: the work is done by the download engine and the library
// operations.
void WebApi::setDownloadingList(const QString& articleList)
{
    DownloadEngine::setDownloadingList(articleList);
}
void WebApi::downloadArticle(const QString& articleData)
{
    DownloadEngine::downloadArticle(articleData);
}
void WebApi::downloadChannel(const QString& channelData)
{
    DownloadEngine::downloadChannel(channelData);
}
void WebApi::updateArticleData(const QString& articleId, const QString& articleData)
{
    LibraryOperations::updateArticleData(articleId, articleData);
}
void WebApi::downloadFinished(const QString& articleId)
{
    DownloadEngine::downloadFinished(articleId);
}
void WebApi::setDownloadChannel(const QString& data)
{
    DownloadEngine::setDownloadChannel(data);
}
void WebApi::setDownloadArticle(const QString& data, const QString& downloadState)
{
    DownloadEngine::setDownloadArticle(data, downloadState);
}
void WebApi::setDownloadBatch(const QString& batch)
{
    DownloadEngine::setDownloadBatch(batch);
}
QString WebApi::takeDownloadBatch()
{
    return DownloadEngine::takeDownloadBatch();
}
void WebApi::deleteArticleData(const QString& articleId, const QString& channelId)
{
    LibraryOperations::deleteArticleData(articleId, channelId);
}
void WebApi::deleteChannelData(const QString& channelId)
{
    LibraryOperations::deleteChannelData(channelId);
}
void WebApi::deleteDiskArticleData(const QString& articleId)
{
    LibraryOperations::deleteDiskArticleData(articleId);
}
void WebApi::setDeleteArticleId(const QString& articleId)
{
    LibraryOperations::setDeleteArticleId(articleId);
}
void WebApi::historyLoaded()
{
    LibraryOperations::historyLoaded();
}
void WebApi::delDownloadArticleId(const QString& articleId)
{
    LibraryOperations::delDownloadArticleId(articleId);
}
void WebApi::getDataFinished(const QString& type)
{
    LibraryOperations::getDataFinished(type);
}
void WebApi::gotoLocal(const QString& channelId, const QString& articleId)
{
    // Only the main page's instance has a view to switch; the mode changes before the load.
    if (m_mainWindow)
        m_pageMode = QStringLiteral("local");
    // m_pageMode picks the frame paraSetState sends its keys to; other pages pass a null view and
    // change no mode.
    LibraryOperations::gotoLocal(m_mainWindow ? m_mainWindow->webView() : nullptr, channelId, articleId);
}
void WebApi::saveData(const QString& key, const QString& value)
{
    // The window learns about translations before the value is stored.
    if (key == QLatin1String("hasTranslation") && m_mainWindow)
        m_mainWindow->setTranslationAvailable(value);
    LibraryOperations::saveData(key, value);
}
QString WebApi::getFileContent(const QString& articleId, const QString& fileType)
{
    return LibraryOperations::getFileContent(articleId, fileType);
}
int WebApi::recoverOrphanedArticles()
{
    return LibraryRecovery::restoreReadable();
}
bool WebApi::proxyConfigured() const
{
    return QNetworkProxy::applicationProxy().type() != QNetworkProxy::NoProxy;
}
void WebApi::printArticle()
{
    if (m_mainWindow)
        m_mainWindow->showPrintPreview();
}
void WebApi::recordStudy(const QString& visit)
{
    LibraryOperations::recordStudy(visit);
}
int WebApi::deleteUnreadableOrphans()
{
    return LibraryRecovery::deleteUnreadable();
}
void WebApi::gotoOnline()
{
    if (m_mainWindow)
        m_pageMode = QStringLiteral("online");
    // The page URL and paragraph window are empty or null on instances without a main window.
    LibraryOperations::gotoOnline(m_mainWindow ? m_mainWindow->webView() : nullptr,
                                  m_mainWindow ? m_mainWindow->pageUrl() : QString(),
                                  m_mainWindow ? m_mainWindow->paragraphWindow() : nullptr);
}
void WebApi::getZipDir()
{
    LibraryOperations::getZipDir();
}
void WebApi::saveExportFile(const QString& srouce, const QString& fileName)
{
    const QString message = LibraryOperations::saveExportFile(srouce, fileName);
    // An empty message means nothing to report, and showInfo drops it on instances without a main
    // window.
    if (!message.isEmpty())
        showInfo(message);
}
void WebApi::downloadManager(QNetworkReply* reply)
{
    DownloadEngine::downloadManager(reply);
}
void WebApi::dealLrcDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // sender() is the reply whose progress arrived; qobject_cast yields null when the slot is
    // called directly. The three progress slots differ only in their tag.
    DownloadEngine::reportProgress(qobject_cast<QNetworkReply*>(sender()), bytesReceived, bytesTotal,
                                   QStringLiteral("lrc"));
}
void WebApi::dealMp3DownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    DownloadEngine::reportProgress(qobject_cast<QNetworkReply*>(sender()), bytesReceived, bytesTotal,
                                   QStringLiteral("mp3"));
}
void WebApi::dealArchiveDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    DownloadEngine::reportProgress(qobject_cast<QNetworkReply*>(sender()), bytesReceived, bytesTotal,
                                   QStringLiteral("archive"));
}

void WebApi::setParagaraph(const QString& type, const QString& paragraph)
{
    QString templateText;
    // Sentence and dictation text also reach the desktop window by signal before the page sees it;
    // an unknown type neither evaluates nor emits.
    if (type == QLatin1String("sentence") || type == QLatin1String("dictation")) {
        templateText = QStringLiteral("paragraph.setParagraph('%1');");
        emit sentenceTextChanged(paragraph);
    } else if (type == QLatin1String("chinese") || type == QLatin1String("dictTrans") ||
               type == QLatin1String("trans")) {
        templateText = QStringLiteral("paragraph.setDictTrans('%1');");
        qDebug("%s", qUtf8Printable(paragraph));
        emit translationTextChanged(paragraph);
    } else if (type == QLatin1String("fillword")) {
        templateText = QStringLiteral("paragraph.setFillword('%1');");
    } else if (type == QLatin1String("choised")) {
        templateText = QStringLiteral("paragraph.setChoised('%1');");
    }
    if (!templateText.isEmpty())
        evaluateIn(PageFrames::paragraphFrame(), Snippet::build(templateText, paragraph));
}

void WebApi::setDesktopState(const QString& desktopState)
{
    if (!m_paragraphWindow)
        return;
    // The checks are independent: "desktopOff" and anything holding "off" hide the window, and a
    // text matching both shows and then hides it.
    if (desktopState.contains(QLatin1String("desktopOn")))
        m_paragraphWindow->show();
    if (desktopState.contains(QLatin1String("desktopOff")) || desktopState.contains(QLatin1String("off")))
        m_paragraphWindow->hide();
}

void WebApi::queryState(const QString& type)
{
    // Accepted from the pages and ignored.
    Q_UNUSED(type)
}

void WebApi::paraSetState(const QString& type, const QString& state)
{
    QString snippet;
    // Any other state for "play" leaves the snippet empty, so nothing runs.
    if (type == QLatin1String("play")) {
        if (state == QLatin1String("next"))
            snippet = QStringLiteral("media.next();");
        else if (state == QLatin1String("pre"))
            snippet = QStringLiteral("media.pre();");
        else if (state == QLatin1String("play"))
            snippet = QStringLiteral("media.pause();");
        else if (state == QLatin1String("pause"))
            snippet = QStringLiteral("media.play(0, true);");
    } else if (type == QLatin1String("translateState")) {
        snippet = QStringLiteral("media.translateControl();");
    } else if (type == QLatin1String("repeatState")) {
        snippet = QStringLiteral("media.repeatControl();");
    } else if (type == QLatin1String("modeState")) {
        snippet = QStringLiteral("media.modeControl();");
    } else if (type == QLatin1String("desktopState")) {
        snippet = QStringLiteral("media.desktopControl()");
    }
    if (snippet.isEmpty())
        return;
    // The mode starts as "online" and changes only through gotoLocal and gotoOnline; any other
    // value sends nothing.
    if (m_pageMode == QLatin1String("online"))
        evaluateIn(PageFrames::mainFrame(), snippet);
    else if (m_pageMode == QLatin1String("local"))
        evaluateIn(PageFrames::dataFrame(), snippet);
}

void WebApi::setHideDisplayTipIndex(const QString& index)
{
    evaluateIn(PageFrames::mainFrame(),
               Snippet::build(QStringLiteral("article.setHideDisplayTipIndex('%1');"), index));
}

void WebApi::paragraphFillwordSuccess()
{
    evaluateIn(PageFrames::mainFrame(), QStringLiteral("article.paragraphFillwordSuccess();"));
}

void WebApi::setDragState(const QString& state)
{
    // Only the instance whose view sits inside a Paragraph window finds one; every other instance
    // returns without acting.
    const auto view = qobject_cast<QWidget*>(parent());
    const auto window = view ? qobject_cast<Paragraph*>(view->parentWidget()) : nullptr;
    if (!window)
        return;
    if (state == QLatin1String("start"))
        window->startDrag();
    else if (state == QLatin1String("end"))
        window->endDrag();
}
