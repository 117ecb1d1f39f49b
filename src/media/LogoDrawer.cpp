#include "media/LogoDrawer.h"

#include <QPainter>
#include <QTransform>

namespace {
const QString DefaultPicturePath = QStringLiteral(":/images/bitmaps/blank-screen.png");
}

LogoDrawer::LogoDrawer(QObject* parent) : QObject(parent), m_backgroundColor(QColor())
{
    setPicturePath(QString());
    setBackgroundColor(QColor(0, 0, 0, 255));
}

void LogoDrawer::setPicturePath(const QString& path)
{
    m_picturePath = path.isEmpty() ? DefaultPicturePath : path;
    m_picture = QImage(m_picturePath);
    emit logoSize(m_picture.size().isValid() ? m_picture.size() : QSize(0, 0));
}

void LogoDrawer::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color.isValid() ? color : QColor(0, 0, 0, 255);
}

// The painter's window spans 2 units each way centred on the origin (see paintOn); the picture is
// placed in those units at one picture pixel per widget pixel, then shrunk until it fits.
void LogoDrawer::layoutForSize(int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    const int iw = m_picture.width();
    const int ih = m_picture.height();
    QTransform transform = QTransform::fromScale(2.0 / w, 2.0 / h);
    // Half a pixel where widget and picture sizes differ in parity keeps picture pixels on
    // whole device pixels.
    transform.translate((iw + w) % 2 ? 0.5 : 0.0, (ih + h) % 2 ? 0.5 : 0.0);
    m_pictureRect = transform.mapRect(QRectF(-iw / 2.0, -ih / 2.0, iw, ih));
    if (m_pictureRect.height() > 2.0)
        m_pictureRect = QTransform::fromScale(2.0 / m_pictureRect.height(), 2.0 / m_pictureRect.height())
                            .mapRect(m_pictureRect);
    if (m_pictureRect.width() > 2.0)
        m_pictureRect = QTransform::fromScale(2.0 / m_pictureRect.width(), 2.0 / m_pictureRect.width())
                            .mapRect(m_pictureRect);
}

void LogoDrawer::paintOn(QPaintDevice* device)
{
    QPainter painter(device);
    // A painter on a device with a pixel ratio r starts with a viewport in device pixels and scales
    // by r on top of it; a window of side 2r makes the placement's 2-unit square span exactly the
    // widget's logical area.
    const int ratio = device->devicePixelRatio();
    painter.setWindow(QRect(-1, -1, 2 * ratio, 2 * ratio));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(painter.window(), m_backgroundColor);
    if (!m_picture.isNull())
        painter.drawImage(m_pictureRect, m_picture, QRectF(0, 0, m_picture.width(), m_picture.height()));
}
