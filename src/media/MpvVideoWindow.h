#pragma once

#include <QImage>
#include <QString>
#include <QWindow>

#include <atomic>
#include <memory>

class LogoDrawer;
class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLPaintDevice;
struct mpv_handle;
struct mpv_render_context;

// The native surface the video is shown on. mpv draws each frame straight into this window's
// framebuffer through the render API, so no offscreen copy has to be composited onto the main
// window afterwards. Between files the logo is painted instead, and the subtitle lines are drawn
// over whatever is shown. The player handle must outlive the window.
//
// The window keeps a GL context of its own, made (with the render context) on an offscreen
// surface when the window is first shown, before its native window is mapped and exposed: a
// file opened right after the widget shows has its video track from its start. Until then (an
// audio article never shows the video) no GL is set up at all.
class MpvVideoWindow : public QWindow
{
    Q_OBJECT
public:
    explicit MpvVideoWindow(mpv_handle* player);
    ~MpvVideoWindow() override;

    // Files opened without a render context play without their video track.
    bool hasRenderContext() const { return m_renderContext != nullptr; }
    // Frees the render context with its GL context current; the window shows the logo after.
    void releaseRenderContext();
    // Frees the render context and the GL context with it; the next show makes both again. Video of
    // a file still loaded is lost, so this is for a file about to be replaced.
    void releaseGraphics();
    // Draws the window afresh soon.
    void update() { requestUpdate(); }

    LogoDrawer* logo() const { return m_logo; }
    void setLogoShown(bool shown);
    bool isLogoShown() const { return m_logoShown; }

    void setSentenceLine(const QString& text);
    void setTranslationLine(const QString& text);
    void setSubtitleLinesShown(bool shown);
    QString sentenceLine() const { return m_sentence; }
    QString translationLine() const { return m_translation; }
    bool subtitleLinesShown() const { return m_subtitlesShown; }

    // What the window shows now (video or logo, and the subtitle lines), drawn afresh offscreen;
    // a null image before the window has been shown.
    QImage grabScene();

signals:
    // A picture went to the screen.
    void frameSwapped();
    // mpv can carry video from now on.
    void renderContextCreated();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The drawn lines are redrawn only when a text really changes.
    void replaceSubtitleLine(QString& line, const QString& text);
    void createRenderContext();
    bool hasGlContext() const;
    // Draws and shows the picture; nothing while the window cannot be seen.
    void paintNow();
    // Called on mpv's threads: only queues one call of renderUpdate, however many arrive.
    static void onRenderUpdate(void* window);
    void renderUpdate();
    // Lets mpv count a frame as shown while nothing can be seen, so its timing goes on.
    void skipFrame();
    // Draws into framebuffer (device pixels of the window's size); true when it was a video frame.
    bool drawScene(QPaintDevice* device, unsigned framebuffer);
    void drawSubtitleLines(QPaintDevice* device);
    void layOutSubtitleLines();

    mpv_handle* m_player;
    QOpenGLContext* m_glContext = nullptr;
    // Where the GL context is made current when the window itself cannot be drawn on.
    std::unique_ptr<QOffscreenSurface> m_offscreen;
    std::unique_ptr<QOpenGLPaintDevice> m_paintDevice;
    mpv_render_context* m_renderContext = nullptr;
    std::atomic<bool> m_renderUpdateQueued{false};
    bool m_logoShown = true;
    LogoDrawer* m_logo;
    QString m_sentence;
    QString m_translation;
    bool m_subtitlesShown = false;
    // Both lines with their outline, drawn once per change and only copied on each frame.
    QImage m_subtitleImage;
    bool m_subtitleImageStale = true;
};
