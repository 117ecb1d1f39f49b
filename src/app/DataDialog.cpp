#include "app/DataDialog.h"

#include "app/Directories.h"
#include "app/WebStorage.h"
#include "bridge/WebApi.h"
#include "net/NetworkAccessManager.h"

#include <QUrl>
#include <QWebPage>
#include <QWebView>

DataDialog::DataDialog(QWidget* parent) : QWidget(parent)
{
    // The records this page keeps only reach the disk when the store is placed before it exists.
    configureWebSettings();
    const QString url = localPageUrl(QStringLiteral("/local/listen.html"));
    m_view = new QWebView(this);
    setObjectName(QStringLiteral("dataDialog"));
    QWebPage* page = m_view->page();
    page->setNetworkAccessManager(new NetworkAccessManager(page->networkAccessManager(), page));
    page->setForwardUnsupportedContent(true);
    m_view->load(QUrl(url, QUrl::TolerantMode));
    m_view->setVisible(true);

    auto bridge = new WebApi(m_view);
    bridge->bindView(m_view);
}
