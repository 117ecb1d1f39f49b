/*
 * Logs each snippet in order and answers its preset result, or an invalid QVariant when none was
 * set.
 */
#include "support/RecordingFrame.h"

QVariant RecordingFrame::evaluate(const QString& snippet)
{
    snippets.append(snippet);
    return m_results.value(snippet);
}
