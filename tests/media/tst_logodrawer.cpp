/*
 * Tests the idle-screen drawer by giving it a background colour and a picture, then checking
 * either the rectangle it computes or the pixels it paints. Every solid-colour picture is written
 * on demand into one temporary directory. Each test calls layoutForSize before reading pictureRect
 * or painting, so layout always comes first. The placement cases compare rectangles against
 * hand-worked values. All painting cases share one checker: an image at ratio 1, an image at ratio
 * 2 and an OpenGL widget at ratio 2 must show the same layout.
 */
#include "media/LogoDrawer.h"

#include <QApplication>
#include <QOpenGLWidget>
#include <QtTest>

// The idle picture: placement in the painter's 2-unit window, fallbacks, and what actually lands on
// the pixels (also at a device-pixel ratio of 2).
class TestLogoDrawer : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object, so a file name reused by a later test ("g.png") is written
    // again over the earlier file.
    QTemporaryDir m_dir;

    // Returns an empty string when saving fails, and the caller passes that on as the picture
    // path.
    QString writePicture(const QString& name, QSize size, Qt::GlobalColor color)
    {
        // An opaque format keeps every picture pixel exactly the fill colour, so sampled pixels
        // compare equal to Qt::green.
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(color);
        const QString path = m_dir.filePath(name);
        if (!picture.save(path))
            return QString();
        return path;
    }

private slots:
    void defaultsToABlackBackgroundWithoutPicture()
    {
        LogoDrawer drawer;
        QCOMPARE(drawer.backgroundColor(), QColor(0, 0, 0, 255));
        QCOMPARE(drawer.picturePath(), QStringLiteral(":/images/bitmaps/blank-screen.png"));
        // The image starts white, so any pixel the drawer leaves untouched would fail the black
        // checks below.
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(Qt::white);
        drawer.layoutForSize(40, 30);
        drawer.paintOn(&image);
        // Two opposite corners and the centre are all sampled, so the fill must cover the whole 40
        // x 30 image.
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(image.pixelColor(39, 29), QColor(Qt::black));
        QCOMPARE(image.pixelColor(20, 15), QColor(Qt::black));
    }

    // A path to a file that does not exist must still emit logoSize exactly once, with a 0 x 0
    // size.
    void missingPictureReportsAnEmptySize()
    {
        LogoDrawer drawer;
        QSignalSpy sizes(&drawer, &LogoDrawer::logoSize);
        drawer.setPicturePath(m_dir.filePath(QStringLiteral("missing.png")));
        QCOMPARE(sizes.size(), 1);
        QCOMPARE(sizes.first().at(0).toSize(), QSize(0, 0));
    }

    void invalidColourGivesOpaqueBlack()
    {
        LogoDrawer drawer;
        drawer.setBackgroundColor(Qt::red);
        QCOMPARE(drawer.backgroundColor(), QColor(Qt::red));
        // An invalid QColor is not stored: the getter then reports opaque black instead of the
        // previous red.
        drawer.setBackgroundColor(QColor());
        QCOMPARE(drawer.backgroundColor(), QColor(0, 0, 0, 255));
    }

    void placement_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QRectF>("expected");
        // 4 x 3 units, shrunk to height 2, then to width 2: fills the width, centred vertically.
        QTest::newRow("large picture") << QSize(1280, 720) << QSize(640, 480) << QRectF(-1, -0.75, 2, 1.5);
        // 100 px of a 400 px width is a quarter of the 2 units, 0.5; 50 px of 200 px is also 0.5;
        // centred, both edges start at -0.25.
        QTest::newRow("small picture keeps its size")
            << QSize(100, 50) << QSize(400, 200) << QRectF(-0.25, -0.25, 0.5, 0.5);
        // Odd + even: half a pixel to the right (0.5 px = 0.005 units at 200 px).
        QTest::newRow("parity shift")
            << QSize(101, 50) << QSize(200, 100) << QRectF(-0.505 + 0.005, -0.5, 1.01, 1.0);
        // Height 400 shrinks to the 200 px widget, width 100 to 50 px; 50 of 200 px is 0.5 units,
        // centred at -0.25, and the height fills all 2 units.
        QTest::newRow("tall picture") << QSize(100, 400) << QSize(200, 200) << QRectF(-0.25, -1, 0.5, 2);
    }

    void placement()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, widget);
        QFETCH(QRectF, expected);
        LogoDrawer drawer;
        QSignalSpy sizes(&drawer, &LogoDrawer::logoSize);
        drawer.setPicturePath(writePicture(QStringLiteral("p.png"), picture, Qt::green));
        // The size reported for a readable picture is its own pixel size, before any scaling to
        // the widget.
        QCOMPARE(sizes.last().at(0).toSize(), picture);
        drawer.layoutForSize(widget.width(), widget.height());
        const QRectF rect = drawer.pictureRect();
        // Each edge is compared within 1e-9 because the values come from floating-point division;
        // on failure the message prints the rectangle actually computed.
        QVERIFY2(qAbs(rect.left() - expected.left()) < 1e-9 && qAbs(rect.top() - expected.top()) < 1e-9 &&
                     qAbs(rect.width() - expected.width()) < 1e-9 &&
                     qAbs(rect.height() - expected.height()) < 1e-9,
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(rect.left())
                                .arg(rect.top())
                                .arg(rect.width())
                                .arg(rect.height())));
    }

    void paintsFillAndCentredPictureOnAnImage_data()
    {
        QTest::addColumn<int>("ratio");
        QTest::newRow("ratio 1") << 1;
        QTest::newRow("ratio 2") << 2;
    }

    void paintsFillAndCentredPictureOnAnImage()
    {
        QFETCH(int, ratio);
        LogoDrawer drawer;
        drawer.setBackgroundColor(Qt::blue);
        drawer.setPicturePath(writePicture(QStringLiteral("g.png"), QSize(100, 50), Qt::green));
        QImage image(200 * ratio, 100 * ratio, QImage::Format_ARGB32);
        // With the ratio set, the painter works in logical units, so the same layoutForSize(200,
        // 100) serves both rows.
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        drawer.layoutForSize(200, 100);
        drawer.paintOn(&image);
        verifyPainting(image, ratio);
    }

    // The process runs at a scale factor of 2 (see main): the widget's framebuffer has four device
    // pixels per logical one, and fill and picture must still cover it the same way.
    void paintsFillAndCentredPictureOnAWidgetAtRatioTwo()
    {
        LogoWidget widget;
        widget.drawer.setBackgroundColor(Qt::blue);
        widget.drawer.setPicturePath(writePicture(QStringLiteral("g.png"), QSize(100, 50), Qt::green));
        widget.resize(200, 100);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // Holds only because main sets the scale factor before the application starts.
        QCOMPARE(widget.devicePixelRatio(), 2);
        // The layout is set after showing and before grabFramebuffer, which renders again through
        // paintGL, so the grab uses this layout.
        widget.drawer.layoutForSize(200, 100);
        const QImage image = widget.grabFramebuffer();
        QCOMPARE(image.size(), QSize(400, 200));
        verifyPainting(image, 2);
    }

private:
    // paintGL hands the widget itself to the drawer, so the GL framebuffer goes through the same
    // paintOn path as images.
    struct LogoWidget : QOpenGLWidget
    {
        LogoDrawer drawer;
        void paintGL() override { drawer.paintOn(this); }
    };

    // A 200 x 100 logical area: blue all round, the 100 x 50 green picture in the middle
    // (50..150 x 25..75).
    static void verifyPainting(const QImage& image, int ratio)
    {
        // Converts logical to device pixels: at ratio 2, the sample (147, 72) reads pixel (294,
        // 144).
        const auto at = [&](double x, double y) {
            return image.pixelColor(int(x * ratio), int(y * ratio));
        };
        QCOMPARE(at(1, 1), QColor(Qt::blue));
        QCOMPARE(at(199, 99), QColor(Qt::blue));
        QCOMPARE(at(199, 1), QColor(Qt::blue));
        QCOMPARE(at(1, 99), QColor(Qt::blue));
        QCOMPARE(at(100, 50), QColor(Qt::green));
        // Picture samples sit 2 to 3 logical pixels inside its edges, and the blue ones below just
        // outside, so a one-pixel difference at an edge cannot change the expected colour.
        QCOMPARE(at(52, 27), QColor(Qt::green));
        QCOMPARE(at(147, 72), QColor(Qt::green));
        QCOMPARE(at(47, 50), QColor(Qt::blue));
        QCOMPARE(at(153, 50), QColor(Qt::blue));
    }
};

int main(int argc, char* argv[])
{
    // Qt reads this variable when the application starts, so it has to be set before QApplication
    // is constructed.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    TestLogoDrawer test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_logodrawer.moc"
