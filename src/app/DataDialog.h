#pragma once

#include <QWidget>

class QWebView;

// The never-shown widget that hosts the data page (the local article database and the
// user's stored values) and the network manager every download goes through.
class DataDialog : public QWidget
{
    Q_OBJECT
public:
    explicit DataDialog(QWidget* parent = nullptr);

    QWebView* view() const { return m_view; }

private:
    QWebView* m_view = nullptr;
};
