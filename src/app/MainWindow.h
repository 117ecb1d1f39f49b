#pragma once

#include "app/Settings.h"

#include <QMainWindow>

#include <memory>
#include <optional>

namespace Ui {
class MainWindow;
}
class DataDialog;
class LumoLayout;
class Paragraph;
class ProxyDialog;
class QPrinter;
class QTextBrowser;
class QTranslator;
class SetDialog;
class WebApi;
class WebView;

// The program's one top-level window: the start page in its web view, the menus, printing,
// and the home of the other windows and of the preferences read at start.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Applies the proxy application-wide and (re)loads the start page.
    void applyProxyAndLoad(const QString& host, const QString& port, const QString& user,
                           const QString& password);
    void showCentered(QWidget* dialog);
    void showPreferencesDialog();

    void setHtmlPage(const QString& html, const QString& title);
    void setPrintAble(bool able);
    // Opens the print preview of the article shown, when there is one.
    void showPrintPreview();
    void setMenuBarVisible(bool visible);
    void setTranslationState(const QString& state);
    void setTranslationAvailable(const QString& value);

    void loadSettings(bool showWindow);
    void storeWindowGeometry();
    void syncPreferencesDialog();
    void syncProxyDialog();

    const Preferences& preferences() const { return m_preferences; }
    const ProxySettings& proxy() const { return m_proxy; }
    QString pageUrl() const { return m_pageUrl; }
    QString printTitle() const { return m_printTitle; }
    WebView* webView() const { return m_webView; }
    WebApi* bridge() const { return m_bridge; }
    Paragraph* paragraphWindow() const { return m_paragraph.get(); }
    SetDialog* setDialog() const { return m_setDialog.get(); }
    ProxyDialog* proxyDialog() const { return m_proxyDialog.get(); }
    DataDialog* dataDialog() const { return m_dataDialog.get(); }
    LumoLayout* centralLayout() const { return m_centralLayout; }
    // The printable copy of the open article, laid out on first use: a long article's copy takes
    // longer to lay out than the article takes to open.
    QTextBrowser* printDocument() const;
    QPrinter* printer() const { return m_printer.get(); }

public slots:
    void on_action_Preferences_triggered();
    void on_action_Proxy_triggered();
    void printPage(QPrinter* printer);

private slots:
    void on_action_About_triggered();
    void on_action_Shortcuts_triggered();
    void on_action_Support_triggered();
    void on_action_Copy_triggered();
    void on_action_Homepage_triggered();
    void on_action_Print_triggered();
    void on_action_Quit_triggered();
    void on_action_update_triggered();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void installTranslation();
    void setUpWebView();
    void applyStartupPreferences();
    void showMessage(const QString& text);
    // Tells the learner the address when no browser opens.
    void openInBrowser(const QString& address);

    std::unique_ptr<Paragraph> m_paragraph;
    LumoLayout* m_centralLayout = nullptr;
    std::unique_ptr<SetDialog> m_setDialog;
    std::unique_ptr<ProxyDialog> m_proxyDialog;
    WebView* m_webView = nullptr;
    WebApi* m_bridge = nullptr;
    QString m_pageUrl;
    Preferences m_preferences;
    ProxySettings m_proxy;
    QString m_printTitle;
    // The page's printable copy until the print document is first asked for.
    mutable std::optional<QString> m_pendingPrintHtml;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<Ui::MainWindow> m_ui;
    std::unique_ptr<QTextBrowser> m_printDocument;
    std::unique_ptr<DataDialog> m_dataDialog;
    std::unique_ptr<QTranslator> m_translator;
    std::unique_ptr<QTranslator> m_qtTranslator;
};
