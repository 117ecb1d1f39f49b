#pragma once

#include <QImage>
#include <QOpenGLWindow>
#include <QString>

#include <atomic>

class LogoDrawer;
class QOpenGLContext;
struct mpv_handle;
struct mpv_render_context;

// The native surface the video is shown on. mpv draws each frame straight into this window's
// framebuffer through the render API, so no offscreen copy has to be composited onto the main
// window afterwards. Between files the logo is painted instead, and the subtitle lines are drawn
// over whatever is shown. The player handle must outlive the window.
class MpvVideoWindow : public QOpenGLWindow
{
    Q_OBJECT
public:
    explicit MpvVideoWindow(mpv_handle* player);
    ~MpvVideoWindow() override;

    bool hasRenderContext() const { return m_renderContext != nullptr; }
    // Frees the render context; it needs the GL context it was created with.
    void releaseRenderContext();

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
    // mpv can carry video from now on.
    void renderContextCreated();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    // Called on mpv's threads: only queues one call of renderUpdate, however many arrive.
    static void onRenderUpdate(void* window);
    void renderUpdate();
    // Lets mpv count a frame as shown while nothing can be seen, so its timing goes on.
    void skipFrame();
    void reportSwap();
    void freeRenderContext(QOpenGLContext* glContext);
    // Draws into framebuffer (device pixels of the window's size); true when it was a video frame.
    bool drawScene(QPaintDevice* device, unsigned framebuffer);
    void drawSubtitleLines(QPaintDevice* device);
    void layOutSubtitleLines();

    mpv_handle* m_player;
    mpv_render_context* m_renderContext = nullptr;
    std::atomic<bool> m_renderUpdateQueued{false};
    // The frame last painted was mpv's, so its swap is reported to mpv.
    bool m_videoPainted = false;
    bool m_logoShown = true;
    LogoDrawer* m_logo;
    QString m_sentence;
    QString m_translation;
    bool m_subtitlesShown = false;
    // Both lines with their outline, drawn once per change and only copied on each frame.
    QImage m_subtitleImage;
    bool m_subtitleImageStale = true;
};
