// The render path of MpvWidget: mpv draws each video frame into the widget's framebuffer through
// the render API; the logo painter draws while no video plays.
#include "media/MpvWidget.h"

#include "media/LogoDrawer.h"
#include "media/MpvProperties.h"

#include <mpv/render_gl.h>

#include <QOpenGLContext>

namespace {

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
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!current)
        return nullptr;
    return reinterpret_cast<void*>(current->getProcAddress(QByteArray(name)));
}

// Called by mpv on its own threads (and once on ours while the callback is set): only queue the
// repaint, never render from here.
void onFrameReady(void* widget)
{
    QMetaObject::invokeMethod(static_cast<MpvWidget*>(widget), "maybeUpdate", Qt::QueuedConnection);
}

} // namespace

void MpvWidget::initializeGL()
{
    if (!m_drawContext) {
        mpv_opengl_init_params glInit{getProcAddress, nullptr};
        char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&m_drawContext, m_playerHandle.get(), params) < 0)
            qFatal("[MpvWidget] cb init gl failed.");
        mpv_render_context_set_update_callback(m_drawContext, onFrameReady, this);
        // A new top-level parent gives the widget a new GL context; the render context belongs to
        // the old one and has to go with it (initializeGL then runs again).
        connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &MpvWidget::releaseDrawContext,
                Qt::DirectConnection);
        // Video can be shown now: a file opened before (see openMedia) gets its video track back.
        sendPropertyAsync(QString::fromLatin1(MpvProperty::VideoId), QStringLiteral("auto"));
    }
    if (!m_logoPainter)
        createLogoPainter();
}

void MpvWidget::createLogoPainter()
{
    m_logoPainter = new LogoDrawer(this);
    connect(m_logoPainter, &LogoDrawer::logoSize, this, &MpvWidget::logoSizeChanged);
    m_logoPainter->setBackgroundColor(m_logoColor);
}

void MpvWidget::releaseDrawContext()
{
    if (!m_drawContext)
        return;
    makeCurrent();
    mpv_render_context_set_update_callback(m_drawContext, nullptr, nullptr);
    mpv_render_context_free(m_drawContext);
    m_drawContext = nullptr;
    doneCurrent();
}

void MpvWidget::resizeGL(int w, int h)
{
    // The framebuffer is the widget's size in device pixels, as QOpenGLWidget allocates it.
    const QSize framebuffer = QSize(w, h) * devicePixelRatioF();
    m_fbWidth = framebuffer.width();
    m_fbHeight = framebuffer.height();
    if (m_logoPainter)
        m_logoPainter->layoutForSize(width(), height());
}

void MpvWidget::paintGL()
{
    trace(QStringLiteral("paintGL"));
    if (m_logoShown || !m_drawContext) {
        if (m_logoPainter)
            m_logoPainter->paintOn(this);
        return;
    }
    mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), m_fbWidth, m_fbHeight, 0};
    int flipY = 1;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(m_drawContext, params);
}

void MpvWidget::self_frameSwapped()
{
    if (!m_logoShown && m_drawContext)
        mpv_render_context_report_swap(m_drawContext);
}

void MpvWidget::maybeUpdate()
{
    if (!window()->isMinimized()) {
        update();
        return;
    }
    // A minimised window gets no repaints, yet mpv waits for each frame to be drawn: draw by hand
    // so its timing keeps running.
    if (!m_drawContext || !context())
        return;
    makeCurrent();
    paintGL();
    context()->swapBuffers(context()->surface());
    self_frameSwapped();
    doneCurrent();
}
