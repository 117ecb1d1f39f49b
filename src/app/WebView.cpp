#include "app/WebView.h"

WebView::WebView(QWidget* parent) : QWebView(parent) {}

QWebView* WebView::createWindow(QWebPage::WebWindowType type)
{
    Q_UNUSED(type)
    // The engine shows the view it gets; it must still never reach the screen. It goes with
    // this view instead of living on unseen for the rest of the run.
    auto view = new QWebView();
    view->setAttribute(Qt::WA_DontShowOnScreen);
    connect(this, &QObject::destroyed, view, &QObject::deleteLater);
    return view;
}
