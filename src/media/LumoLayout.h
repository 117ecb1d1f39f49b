#pragma once

#include <QLayout>
#include <QList>

class WebApi;

// The main window's central layout: the web view fills the area, the video widget (second
// item) goes where the page reserves room for it.
class LumoLayout : public QLayout
{
public:
    explicit LumoLayout(WebApi* bridge);
    ~LumoLayout() override;

    void addItem(QLayoutItem* item) override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;

private:
    WebApi* m_bridge;
    QList<QLayoutItem*> m_items;
};
