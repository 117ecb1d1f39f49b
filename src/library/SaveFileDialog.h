#pragma once

#include <QString>

// The save-file dialog of the export, behind a seam: a test queues the answer and reads
// back what the dialog would have shown.
class SaveFileDialog
{
public:
    struct Request
    {
        QString title;
        QString startPath;
        QString filter;
    };

    // Shows a save-file dialog without parent and returns the chosen path, empty when
    // cancelled. A queued answer is returned instead, without any dialog.
    static QString getSaveFileName(const Request& request);

    // The next getSaveFileName answers fileName (empty: as if cancelled).
    static void setNextAnswer(const QString& fileName);
    // What the last getSaveFileName was asked.
    static Request lastRequest();
};
