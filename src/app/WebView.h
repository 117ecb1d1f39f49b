#pragma once

#include <QWebView>

// The main window's web view: a page's request for a new window gets a view that never
// appears, so the main page stays where it is.
class WebView : public QWebView
{
    Q_OBJECT
public:
    explicit WebView(QWidget* parent = nullptr);

protected:
    QWebView* createWindow(QWebPage::WebWindowType type) override;
};
