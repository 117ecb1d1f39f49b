/*
 * One process-wide state holds a queued answer and the last request. getSaveFileName records every
 * request, then returns a queued answer if there is one, or shows the real dialog.
 */
#include "library/SaveFileDialog.h"

#include <QFileDialog>

#include <optional>

namespace {
struct DialogState
{
    std::optional<QString> nextAnswer;
    SaveFileDialog::Request lastRequest;
};

DialogState& state()
{
    static DialogState dialog;
    return dialog;
}
} // namespace

QString SaveFileDialog::getSaveFileName(const Request& request)
{
    state().lastRequest = request;
    if (state().nextAnswer) {
        const QString answer = *state().nextAnswer;
        // Cleared, so each queued answer serves a single call and the next call shows the dialog
        // again.
        state().nextAnswer.reset();
        return answer;
    }
    return QFileDialog::getSaveFileName(nullptr, request.title, request.startPath, request.filter);
}

void SaveFileDialog::setNextAnswer(const QString& fileName)
{
    state().nextAnswer = fileName;
}

SaveFileDialog::Request SaveFileDialog::lastRequest()
{
    return state().lastRequest;
}
