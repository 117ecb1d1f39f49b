/*
 * Polls every 10 ms for visible message boxes, records each box's title, text and buttons once,
 * then presses the chosen button or rejects the box when it lacks that button.
 */
#include "MessageBoxAnswerer.h"

#include <QAbstractButton>
#include <QApplication>

MessageBoxAnswerer::MessageBoxAnswerer(QMessageBox::StandardButton answer) : m_answer(answer)
{
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswerer::answerVisibleBoxes);
    m_timer.start(10);
}

void MessageBoxAnswerer::answerVisibleBoxes()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        auto box = qobject_cast<QMessageBox*>(window);
        if (!box || !box->isVisible() || box->property("answered").toBool())
            continue;
        // The property marks the box, so a box still visible at the next poll is not recorded
        // twice.
        box->setProperty("answered", true);
        m_titles.append(box->windowTitle());
        m_texts.append(box->text());
        m_buttons.append(box->standardButtons());
        if (QAbstractButton* button = box->button(m_answer))
            button->click();
        else
            box->reject();
    }
}
