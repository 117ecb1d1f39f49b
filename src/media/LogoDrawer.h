#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>

class QPaintDevice;

// Paints what the video widget shows while no video plays: the background colour over the whole
// widget and, centred on it, the picture shrunk to fit (never enlarged).
class LogoDrawer : public QObject
{
    Q_OBJECT
public:
    explicit LogoDrawer(QObject* parent = nullptr);

    // Loads the picture from path, or from the default resource when path is empty.
    void setPicturePath(const QString& path);
    // An invalid colour gives opaque black.
    void setBackgroundColor(const QColor& color);
    // Places the picture for a widget of w x h logical pixels.
    void layoutForSize(int w, int h);
    // Paints onto device: the video widget from its paintGL (or an image, in tests).
    void paintOn(QPaintDevice* device);

    QRectF pictureRect() const { return m_pictureRect; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QString picturePath() const { return m_picturePath; }

signals:
    void logoSize(const QSize& size);

private:
    QRectF m_pictureRect;
    QImage m_picture;
    QString m_picturePath;
    QColor m_backgroundColor;
};
