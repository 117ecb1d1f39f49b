/*
 * Shows mpv's video in a native window through mpv's OpenGL render API, or the logo instead, with
 * two outlined subtitle lines drawn over either. The GL and render contexts are built on an
 * offscreen surface in showEvent; from then on mpv's update callback queues renderUpdate, which
 * either paints through paintNow or lets mpv skip the frame. paintNow and grabScene both go
 * through drawScene, which draws video or logo and then the cached subtitle image. The subtitle
 * image is rebuilt only when a line changes or the window is resized.
 */
#include "media/MpvVideoWindow.h"

#include "media/LogoDrawer.h"

#include <mpv/render_gl.h>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>

namespace {

// Point sizes of the sentence and translation lines; the sentence is drawn two points larger.
constexpr int SentencePointSize = 25;
constexpr int TranslationPointSize = 23;
// Room left under the translation line.
constexpr int SubtitleBottomMargin = 10;
// The dark rim around each glyph that keeps white text readable over light pictures.
constexpr int OutlineWidth = 2;

// Handed to mpv as its native-display lookup, so the only answer mpv gets is null.
void* noNativeDisplay()
{
    return nullptr;
}

// mpv asks for GL functions by name; the current context knows them. No native display handle
// is offered.
void* getProcAddress(void* context, const char* name)
{
    Q_UNUSED(context)
    if (qstrcmp(name, "glMPGetNativeDisplay") == 0)
        return reinterpret_cast<void*>(&noNativeDisplay);
    // Lookups only resolve while a context is current; createRenderContext makes its context
    // current before calling mpv, so names asked during creation are found.
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!current)
        return nullptr;
    return reinterpret_cast<void*>(current->getProcAddress(QByteArray(name)));
}

QFont subtitleFont(int pointSize)
{
    QFont font = QGuiApplication::font();
    font.setPointSize(pointSize);
    return font;
}

// Measuring and drawing share these flags, so the height wrappedHeight reports matches the wrapped
// text drawText puts down.
constexpr int SubtitleTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

// Height of text wrapped to width in font; nothing for no text.
int wrappedHeight(const QString& text, const QFont& font, int width)
{
    if (text.isEmpty())
        return 0;
    // The 2^20 height bound is only there so the measured rectangle is never clipped; the width
    // alone decides the wrapping.
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), SubtitleTextFlags, text).height();
}

void drawOutlinedText(QPainter& painter, const QRect& rect, const QString& text)
{
    if (text.isEmpty())
        return;
    painter.setPen(QColor(0, 0, 0, 200));
    // With OutlineWidth 2, dx and dy each take -2, 0 and 2, giving nine offsets; skipping (0,0)
    // leaves eight dark copies around the white text.
    for (int dx = -OutlineWidth; dx <= OutlineWidth; dx += OutlineWidth)
        for (int dy = -OutlineWidth; dy <= OutlineWidth; dy += OutlineWidth)
            if (dx != 0 || dy != 0)
                painter.drawText(rect.translated(dx, dy), SubtitleTextFlags, text);
    painter.setPen(Qt::white);
    painter.drawText(rect, SubtitleTextFlags, text);
}

} // namespace

// The logo drawer is a child of the window and goes with it.
MpvVideoWindow::MpvVideoWindow(mpv_handle* player) : m_player(player), m_logo(new LogoDrawer(this))
{
    // The window must be an OpenGL surface, or paintNow could not make the GL context current on
    // it.
    setSurfaceType(QSurface::OpenGLSurface);
    // Keys belong to the widgets around the video (the page, the main window): clicks on the video
    // must not take the keyboard focus away from them.
    setFlag(Qt::WindowDoesNotAcceptFocus);
}

MpvVideoWindow::~MpvVideoWindow()
{
    releaseRenderContext();
}

void MpvVideoWindow::createRenderContext()
{
    // Only the first call builds anything, so later show events cost nothing; only releaseGraphics
    // clears m_glContext and lets a later show build both contexts again.
    if (m_glContext)
        return;
    m_glContext = new QOpenGLContext(this);
    m_glContext->setFormat(requestedFormat());
    if (!m_glContext->create()) {
        qWarning("[MpvVideoWindow] no OpenGL context: video cannot be shown.");
        return;
    }
    m_offscreen = std::make_unique<QOffscreenSurface>();
    m_offscreen->setFormat(m_glContext->format());
    m_offscreen->create();
    if (!m_glContext->makeCurrent(m_offscreen.get())) {
        qWarning("[MpvVideoWindow] the OpenGL context cannot be used: video cannot be shown.");
        return;
    }
    // The second field is the context argument getProcAddress receives; it ignores it.
    mpv_opengl_init_params glInit{getProcAddress, nullptr};
    // mpv takes parameter data as a non-const pointer, so the type name is copied into a writable
    // array.
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&m_renderContext, m_player, params) < 0) {
        qWarning("[MpvVideoWindow] mpv cannot render with this OpenGL context: video cannot be shown.");
        m_renderContext = nullptr;
    } else {
        // From here on mpv calls onRenderUpdate on its own threads with this window as argument.
        mpv_render_context_set_update_callback(m_renderContext, &MpvVideoWindow::onRenderUpdate, this);
    }
    // The context is released before the signal, so slots run with no GL context current.
    m_glContext->doneCurrent();
    if (m_renderContext)
        emit renderContextCreated();
}

bool MpvVideoWindow::hasGlContext() const
{
    // The offscreen surface is required too, since releaseRenderContext, skipFrame and grabScene
    // make the context current on it.
    return m_glContext && m_glContext->isValid() && m_offscreen;
}

void MpvVideoWindow::releaseRenderContext()
{
    if (!hasGlContext())
        return;
    // mpv must free its GL objects with this context current.
    m_glContext->makeCurrent(m_offscreen.get());
    if (m_renderContext) {
        // The callback is cleared first so mpv cannot queue another renderUpdate for a context
        // being freed.
        mpv_render_context_set_update_callback(m_renderContext, nullptr, nullptr);
        mpv_render_context_free(m_renderContext);
        m_renderContext = nullptr;
    }
    // The paint device's engine holds GL resources of this context too.
    m_paintDevice.reset();
    m_glContext->doneCurrent();
    // With the render context gone, the logo is what drawScene will show.
    m_logoShown = true;
}

void MpvVideoWindow::releaseGraphics()
{
    releaseRenderContext();
    // The render context is already gone, so the GL context can be deleted; createRenderContext
    // then sees null and starts over.
    delete m_glContext;
    m_glContext = nullptr;
    m_offscreen.reset();
}

void MpvVideoWindow::onRenderUpdate(void* window)
{
    auto* self = static_cast<MpvVideoWindow*>(window);
    // exchange returns the previous value: true means a call is already queued and not yet run, so
    // this one is dropped.
    if (self->m_renderUpdateQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        self, [self] { self->renderUpdate(); }, Qt::QueuedConnection);
}

void MpvVideoWindow::renderUpdate()
{
    // Cleared first, so a callback arriving while this runs queues a fresh call and no frame is
    // missed.
    m_renderUpdateQueued = false;
    if (!m_renderContext)
        return;
    // Only a new video frame matters; other update flags need no drawing.
    if (!(mpv_render_context_update(m_renderContext) & MPV_RENDER_UPDATE_FRAME))
        return;
    // The logo hides the video: the frame is let through unseen (the logo repaints only when it
    // changes), and a hidden or covered window cannot show it.
    if (m_logoShown || !isExposed()) {
        // The window may be unexposed, so the offscreen surface is used.
        skipFrame();
        return;
    }
    paintNow();
}

void MpvVideoWindow::skipFrame()
{
    m_glContext->makeCurrent(m_offscreen.get());
    // With skip set, mpv advances its frame without drawing it.
    int skip = 1;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(m_renderContext, params);
    m_glContext->doneCurrent();
    // Reporting a swap lets mpv count the skipped frame for its timing.
    mpv_render_context_report_swap(m_renderContext);
}

void MpvVideoWindow::showEvent(QShowEvent* event)
{
    // Before the window maps: the player learns it can show video as soon as it can.
    createRenderContext();
    // The base handler runs after the contexts exist, so the window maps with the render context
    // ready.
    QWindow::showEvent(event);
}

bool MpvVideoWindow::event(QEvent* event)
{
    if (event->type() == QEvent::UpdateRequest) {
        // update() arrives here through requestUpdate; the event is consumed so the base class
        // does nothing more.
        paintNow();
        return true;
    }
    return QWindow::event(event);
}

void MpvVideoWindow::exposeEvent(QExposeEvent* event)
{
    Q_UNUSED(event)
    paintNow();
}

void MpvVideoWindow::resizeEvent(QResizeEvent* event)
{
    Q_UNUSED(event)
    m_logo->layoutForSize(width(), height());
    m_subtitleImageStale = true;
}

void MpvVideoWindow::paintNow()
{
    // Drawing on the window itself needs it exposed and the context current on it; otherwise
    // nothing is drawn and no swap is reported.
    if (!isExposed() || !hasGlContext() || !m_glContext->makeCurrent(this))
        return;
    // In device pixels: a 640x360 window at ratio 1.5 gives 960x540.
    const QSize pixels = size() * devicePixelRatio();
    // Kept between frames and only resized; releaseRenderContext drops it with the context.
    if (!m_paintDevice)
        m_paintDevice = std::make_unique<QOpenGLPaintDevice>();
    m_paintDevice->setSize(pixels);
    m_paintDevice->setDevicePixelRatio(devicePixelRatio());
    const bool video = drawScene(m_paintDevice.get(), m_glContext->defaultFramebufferObject());
    m_glContext->swapBuffers(this);
    // Logo frames are not mpv's, so mpv hears of a swap only when it drew the frame.
    if (video)
        mpv_render_context_report_swap(m_renderContext);
    emit frameSwapped();
}

void MpvVideoWindow::setLogoShown(bool shown)
{
    m_logoShown = shown;
    // Either way the picture changes: the logo comes, or the current video frame replaces it.
    update();
}

bool MpvVideoWindow::drawScene(QPaintDevice* device, unsigned framebuffer)
{
    bool video = false;
    // Without a render context the logo is drawn even when m_logoShown is false.
    if (m_logoShown || !m_renderContext) {
        m_logo->paintOn(device);
    } else {
        const QSize pixels = size() * devicePixelRatio();
        // The last field is the framebuffer's internal format; 0 leaves it to mpv.
        mpv_opengl_fbo fbo{static_cast<int>(framebuffer), pixels.width(), pixels.height(), 0};
        // Asks mpv to flip the picture vertically while drawing into the framebuffer.
        int flipY = 1;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(m_renderContext, params);
        // mpv leaves its own framebuffers bound; the painter draws into whatever is bound.
        QOpenGLContext::currentContext()->functions()->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // Only this branch reports a video frame, so only it leads paintNow to report the swap to
        // mpv.
        video = true;
    }
    drawSubtitleLines(device);
    return video;
}

void MpvVideoWindow::setSentenceLine(const QString& text)
{
    replaceSubtitleLine(m_sentence, text);
}

void MpvVideoWindow::setTranslationLine(const QString& text)
{
    replaceSubtitleLine(m_translation, text);
}

void MpvVideoWindow::replaceSubtitleLine(QString& line, const QString& text)
{
    // Equal text keeps the cached image, so repeating the same line costs no relayout.
    if (text == line)
        return;
    line = text;
    m_subtitleImageStale = true;
    // Hidden lines are only marked stale; the image is rebuilt the next time they are drawn.
    if (m_subtitlesShown)
        update();
}

void MpvVideoWindow::setSubtitleLinesShown(bool shown)
{
    if (shown == m_subtitlesShown)
        return;
    m_subtitlesShown = shown;
    update();
}

// The sentence above the translation, both centred and wrapped to the window's width, the
// translation ending a little above the bottom edge.
void MpvVideoWindow::layOutSubtitleLines()
{
    // Reset first, so an early return leaves a null image and drawSubtitleLines draws nothing.
    m_subtitleImageStale = false;
    m_subtitleImage = QImage();
    // Leaves room for the outline on both sides: an 800-wide window wraps text to 796.
    const int w = width() - 2 * OutlineWidth;
    if (w <= 0 || (m_sentence.isEmpty() && m_translation.isEmpty()))
        return;
    const QFont sentenceFont = subtitleFont(SentencePointSize);
    const QFont translationFont = subtitleFont(TranslationPointSize);
    const int sentenceHeight = wrappedHeight(m_sentence, sentenceFont, w);
    const int translationHeight = wrappedHeight(m_translation, translationFont, w);
    // The outline adds its width above and below: lines of 60 and 30 give an image 94 high.
    const int h = sentenceHeight + translationHeight + 2 * OutlineWidth;
    const qreal ratio = devicePixelRatio();
    // Allocated in device pixels: 94 logical rows at ratio 2 become 188 image rows, and the ratio
    // set next keeps drawing in logical units.
    m_subtitleImage = QImage(QSize(width(), h) * ratio, QImage::Format_ARGB32_Premultiplied);
    m_subtitleImage.setDevicePixelRatio(ratio);
    m_subtitleImage.fill(Qt::transparent);
    QPainter painter(&m_subtitleImage);
    painter.setFont(sentenceFont);
    drawOutlinedText(painter, QRect(OutlineWidth, OutlineWidth, w, sentenceHeight), m_sentence);
    painter.setFont(translationFont);
    // The translation starts right below the sentence; an empty one has height 0 and draws
    // nothing.
    drawOutlinedText(painter, QRect(OutlineWidth, OutlineWidth + sentenceHeight, w, translationHeight),
                     m_translation);
}

void MpvVideoWindow::drawSubtitleLines(QPaintDevice* device)
{
    if (!m_subtitlesShown)
        return;
    if (m_subtitleImageStale)
        layOutSubtitleLines();
    if (m_subtitleImage.isNull())
        return;
    // Back in logical units, so the image sits 10 above the bottom: a 94-high image in a 600-high
    // window is drawn at y 496.
    const qreal imageHeight = m_subtitleImage.height() / m_subtitleImage.devicePixelRatio();
    QPainter painter(device);
    painter.drawImage(QPointF(0, height() - SubtitleBottomMargin - imageHeight), m_subtitleImage);
}

QImage MpvVideoWindow::grabScene()
{
    const QSize pixels = size() * devicePixelRatio();
    // Nothing is drawn for an empty window or before the GL context exists.
    if (pixels.isEmpty() || !hasGlContext() || !m_glContext->makeCurrent(m_offscreen.get()))
        return QImage();
    QImage image;
    {
        // The framebuffer lives in this block, so it is destroyed while the context is still
        // current.
        QOpenGLFramebufferObject framebuffer(pixels);
        framebuffer.bind();
        QOpenGLPaintDevice device(pixels);
        device.setDevicePixelRatio(devicePixelRatio());
        drawScene(&device, framebuffer.handle());
        image = framebuffer.toImage();
        framebuffer.release();
    }
    // Tags the image so its logical size matches the window.
    image.setDevicePixelRatio(devicePixelRatio());
    m_glContext->doneCurrent();
    // mpv may have handed its newest frame to the grab: show it on screen as well.
    if (!m_logoShown && m_renderContext && isExposed())
        update();
    return image;
}
