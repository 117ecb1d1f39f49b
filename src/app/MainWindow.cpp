/*
 * Builds and runs the program's top-level window. The constructor sets up web storage and
 * translations, builds the designer form, reads the saved preferences, proxy and geometry, and
 * only then creates the web view, its bridge and the dialogs, which all use what was read.
 * Printing is split in two steps: setHtmlPage keeps the article's HTML and enables Print, and
 * printDocument lays that HTML out only when a preview first asks for pages. The preview is opened
 * from the Print action, and its paintRequested signal calls printPage.
 */
#include "app/MainWindow.h"

#include "app/Configuration.h"
#include "app/DataDialog.h"
#include "app/Directories.h"
#include "app/ProxyConfiguration.h"
#include "app/WebStorage.h"
#include "app/WebView.h"
#include "bridge/Paragraph.h"
#include "bridge/WebApi.h"
#include "dialogs/ProxyDialog.h"
#include "dialogs/SetDialog.h"
#include "media/LumoLayout.h"
#include "net/KoUpdateDialog.h"
#include "net/NetworkAccessManager.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextBrowser>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QWebFrame>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>())
{
    // Before the data page exists: otherwise the pages keep their records in memory only.
    configureWebSettings();
    // Comes before setupUi, because the form's generated translation call runs inside setupUi;
    // without an installed translator the menus would keep their source texts.
    installTranslation();
    m_ui->setupUi(this);
    // Reads m_preferences and m_proxy and shows the window, maximised or normal. setUpWebView
    // below reads both fields, so this call must come first.
    loadSettings(true);
    setWindowTitle(QStringLiteral("Miravela"));
    m_dataDialog = std::make_unique<DataDialog>();
    m_printDocument = std::make_unique<QTextBrowser>();
    setUpWebView();
}

// The geometry is stored here, while the window still has its final position and state.
MainWindow::~MainWindow()
{
    storeWindowGeometry();
    m_ui.reset();
    // The bridge's parent is the web view, which is still alive at this point. Deleting the bridge
    // now removes it from the view's children, so the view's own teardown does not delete it a
    // second time.
    delete m_bridge;
}

void MainWindow::installTranslation()
{
    m_translator = std::make_unique<QTranslator>();
    const QString path = applicationDirectory() + QStringLiteral("/locale/zh_CN.qm");
    // A missing or unreadable file is only logged; the program then runs with the untranslated
    // texts.
    if (m_translator->load(path))
        QCoreApplication::installTranslator(m_translator.get());
    else
        qWarning("Translation not loaded: %s", qUtf8Printable(path));

    // Qt's own texts (the standard buttons of message boxes, the file and print dialogs): from
    // Qt's translation folder, or from "translations" beside the program when it travels alone.
    m_qtTranslator = std::make_unique<QTranslator>();
    const QStringList folders{QLibraryInfo::location(QLibraryInfo::TranslationsPath),
                              applicationDirectory() + QStringLiteral("/translations")};
    for (const QString& folder : folders) {
        // Given a folder, load adds the ".qm" suffix itself. The first folder that has the file
        // wins, and the return skips the rest.
        if (m_qtTranslator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
            QCoreApplication::installTranslator(m_qtTranslator.get());
            return;
        }
    }
    // Reached only when no folder had the file; Qt's standard texts then stay untranslated.
    qWarning("Qt's Chinese translation not found in %s", qUtf8Printable(folders.join(QStringLiteral(", "))));
}

void MainWindow::setUpWebView()
{
    m_pageUrl =
        localPageUrl(QStringLiteral("/static/index.html?lang=es&version=") + Configuration::version());

    m_webView = new WebView(this);
    QWebPage* page = m_webView->page();
    // The replacement manager wraps the page's original one and is owned by the page.
    page->setNetworkAccessManager(new NetworkAccessManager(page->networkAccessManager(), page));
    // Content the view cannot show is reported through the page's unsupportedContent signal
    // instead of being dropped.
    page->setForwardUnsupportedContent(true);

    // The bridge is parented to the web view and must know the view and this window before the
    // page loads and calls into it.
    m_bridge = new WebApi(m_webView);
    m_bridge->bindView(m_webView);
    m_bridge->setMainWindow(this);

    m_paragraph = std::make_unique<Paragraph>();
    m_bridge->setParagraphWindow(m_paragraph.get());

    // Uses the proxy read by loadSettings, so the first load already goes through it.
    applyProxyAndLoad(m_proxy.host, m_proxy.port, m_proxy.user, m_proxy.password);
    m_bridge->setPreferences(m_preferences);

    // Made after the bridge, because the preferences dialog is handed that bridge; the two sync
    // calls need both dialogs to exist.
    m_setDialog = std::make_unique<SetDialog>();
    m_setDialog->setBridge(m_bridge);
    m_setDialog->setMainWindow(this);
    m_proxyDialog = std::make_unique<ProxyDialog>();
    m_proxyDialog->setMainWindow(this);

    syncPreferencesDialog();
    syncProxyDialog();
    applyStartupPreferences();

    m_webView->setContextMenuPolicy(Qt::NoContextMenu);

    // The layout is given the bridge, and the zero margins let the page fill the whole central
    // area.
    m_centralLayout = new LumoLayout(m_bridge);
    m_ui->centralwidget->setLayout(m_centralLayout);
    m_centralLayout->addWidget(m_webView);
    m_centralLayout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(m_ui->centralwidget);

    // Room for a window halved on a laptop screen; the pages adapt down to this size.
    setMinimumSize(760, 480);
}

void MainWindow::applyStartupPreferences()
{
    // The dialog is brought in line first; the bridge then receives the same preferences.
    m_setDialog->synchroniseAtStartup(m_preferences);
    m_bridge->setSet(m_preferences);
}

void MainWindow::applyProxyAndLoad(const QString& host, const QString& port, const QString& user,
                                   const QString& password)
{
    // When all four texts are empty there is no proxy. For example, host "proxy" with port "8080"
    // gives an HTTP proxy on port 8080.
    QNetworkProxy::setApplicationProxy(proxyFor({host, port, user, password}));
    m_webView->load(QUrl(m_pageUrl, QUrl::TolerantMode));
}

// The dialog is shown before its position is worked out, so its shown size is the one used.
// Example: window at x 100 and width 920, dialog width 400, gives x = 100 + 460 - 200 = 360.
void MainWindow::showCentered(QWidget* dialog)
{
    dialog->show();
    const int x = this->x() + width() / 2 - dialog->width() / 2;
    const int y = this->y() + height() / 2 - dialog->height() / 2;
    dialog->setGeometry(x, y, dialog->width(), dialog->height());
}

void MainWindow::showPreferencesDialog()
{
    showCentered(m_setDialog.get());
}

// Menu slots named on_action_<name>_triggered are connected by name during setupUi.
void MainWindow::on_action_Preferences_triggered()
{
    showCentered(m_setDialog.get());
}

void MainWindow::on_action_Proxy_triggered()
{
    showCentered(m_proxyDialog.get());
}

void MainWindow::setHtmlPage(const QString& html, const QString& title)
{
    // Replaces any earlier pending HTML without laying it out; printDocument does that later.
    m_pendingPrintHtml = html;
    m_printTitle = title;
    m_ui->action_Print->setEnabled(true);
}

// The pending HTML is laid out at most once and then dropped. Later calls return the same document
// until setHtmlPage stores new HTML.
QTextBrowser* MainWindow::printDocument() const
{
    if (m_pendingPrintHtml) {
        m_printDocument->setHtml(*m_pendingPrintHtml);
        m_pendingPrintHtml.reset();
    }
    return m_printDocument.get();
}

void MainWindow::setPrintAble(bool able)
{
    m_ui->action_Print->setEnabled(able);
}

void MainWindow::setMenuBarVisible(bool visible)
{
    menuBar()->setVisible(visible);
}

void MainWindow::setTranslationAvailable(const QString& value)
{
    // Only the exact text "true" enables translation; "True", "1" or an empty text all count as
    // false.
    m_setDialog->setTranslationAvailable(value == QLatin1String("true"));
}

void MainWindow::showMessage(const QString& text)
{
    // Built with no standard buttons, so the only button is the labelled accept button added next.
    // exec keeps the box modal until that button is pressed.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Miravela"), text, QMessageBox::NoButton, this);
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
}

void MainWindow::on_action_About_triggered()
{
    showMessage(QStringLiteral("《") + tr("Miravela") + QStringLiteral("》桌面版\r\n\r\n版本： ") +
                Configuration::version() + QStringLiteral("\r\n官方网站： ") + Configuration::homepageUrl());
}

void MainWindow::on_action_Shortcuts_triggered()
{
    showMessage(QStringLiteral("《") + tr("Miravela") +
                QStringLiteral("》桌面版快捷键介绍\r\n\r\n"
                               "播放/暂停 （空格键）\r\n"
                               "上一句 （←）\r\n"
                               "下一句 （→）\r\n"
                               "增大音量 （↑）\r\n"
                               "减小音量 （↓）\r\n"
                               "上一篇 （Shift + ←）\r\n"
                               "下一篇 （Shift + →）\r\n"
                               "桌面显示 （d）\r\n"
                               "听力模式 （m）\r\n"
                               "播放方式 （r）\r\n"
                               "向上翻页 （pageUp）\r\n"
                               "向下翻页 （pageDown）\r\n"));
}

void MainWindow::openInBrowser(const QString& address)
{
    // openUrl returns false when nothing could open the address.
    if (!QDesktopServices::openUrl(QUrl(address)))
        showMessage(QStringLiteral("无法打开浏览器。请在浏览器中访问：\r\n") + address);
}

void MainWindow::on_action_Support_triggered()
{
    openInBrowser(Configuration::supportUrl());
}

void MainWindow::on_action_Homepage_triggered()
{
    openInBrowser(Configuration::homepageUrl());
}

void MainWindow::on_action_Copy_triggered()
{
    // Copies only what is selected in the page; with no selection the clipboard receives empty
    // text.
    QApplication::clipboard()->setText(m_webView->selectedText());
}

void MainWindow::showPrintPreview()
{
    // Not from inside the page's call: the preview runs its own event loop.
    if (m_ui->action_Print->isEnabled())
        QTimer::singleShot(0, this, &MainWindow::on_action_Print_triggered);
}

void MainWindow::on_action_Print_triggered()
{
    // The printer is made once and kept, so later previews reuse it. Page size, orientation and
    // full-page mode are set again on every print.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    m_printer->setPageSize(QPageSize(QPageSize::A4));
    m_printer->setPageOrientation(QPageLayout::Portrait);
    m_printer->setFullPage(true);
    m_printer->setDocName(m_printTitle);

    QPrintPreviewDialog preview(m_printer.get(), this);
    preview.setWindowTitle(QStringLiteral("打印文章预览"));
    // The preview may ask for pages several times, for example after a page-setup change, and each
    // request runs printPage.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &MainWindow::printPage);
    preview.exec();
}

void MainWindow::printPage(QPrinter* printer)
{
    QTextBrowser* document = printDocument();
    // The font is set even when the printer is invalid and nothing is printed.
    document->document()->setDefaultFont(QFont(QStringLiteral("Times New Roman"), 11));
    if (!printer->isValid())
        return;
    printer->setFullPage(true);
    printer->setPageSize(QPageSize(QPageSize::A4));
    document->print(printer);
}

void MainWindow::on_action_Quit_triggered()
{
    // Ends the event loop; main then destroys the window, and its destructor stores the geometry.
    QCoreApplication::quit();
}

void MainWindow::on_action_update_triggered()
{
    // The dialog deletes itself when it closes; each trigger asks again.
    (new KoUpdateDialog(this))->show();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closes the paragraph window along with this one; the close itself is always accepted.
    if (m_paragraph)
        m_paragraph->close();
    event->accept();
}
