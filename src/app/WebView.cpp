#include "app/WebView.h"

WebView::WebView(QWidget* parent) : QWebView(parent) {}

QWebView* WebView::createWindow(QWebPage::WebWindowType type)
{
    Q_UNUSED(type)
    // Deleted with this view instead of living on unseen for the rest of the run.
    auto view = new QWebView();
    connect(this, &QObject::destroyed, view, &QObject::deleteLater);
    return view;
}
