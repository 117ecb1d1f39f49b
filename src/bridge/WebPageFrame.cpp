/*
 * Runs script snippets in the wrapped web frame, returning an empty QVariant once the frame is
 * gone, and calls PageFrames::forget on destruction.
 */
#include "bridge/WebPageFrame.h"

#include "bridge/PageFrames.h"

WebPageFrame::WebPageFrame(QWebFrame* frame) : QObject(frame), m_frame(frame) {}

WebPageFrame::~WebPageFrame()
{
    PageFrames::forget(this);
}

QVariant WebPageFrame::evaluate(const QString& snippet)
{
    return m_frame ? m_frame->evaluateJavaScript(snippet) : QVariant();
}
