/*
 * The layout owns its items and deletes them on destruction. Each geometry change gives the first
 * item the whole rectangle. When a second item exists, it asks the bridge to show the video frame.
 * The minimum size and the size hint are both a fixed 600 x 400.
 */
#include "media/LumoLayout.h"

#include "bridge/WebApi.h"

LumoLayout::LumoLayout(WebApi* bridge) : m_bridge(bridge) {}

LumoLayout::~LumoLayout()
{
    while (!m_items.isEmpty())
        delete m_items.takeFirst();
}

void LumoLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QSize LumoLayout::minimumSize() const
{
    return QSize(600, 400);
}

QSize LumoLayout::sizeHint() const
{
    return QSize(600, 400);
}

void LumoLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (m_items.size() > 0)
        m_items.at(0)->setGeometry(rect);
    if (m_items.size() > 1 && m_bridge)
        m_bridge->showVideoFrame();
}

QLayoutItem* LumoLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* LumoLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int LumoLayout::count() const
{
    return m_items.size();
}
