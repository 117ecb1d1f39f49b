#pragma once

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Answers every message box that appears while it exists by pressing one button, and keeps
// the titles and texts it saw. Boxes run their own event loop, so it polls from a timer.
class MessageBoxAnswerer : public QObject
{
    Q_OBJECT
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer);

    void setAnswer(QMessageBox::StandardButton answer) { m_answer = answer; }
    QStringList titles() const { return m_titles; }
    QStringList texts() const { return m_texts; }
    // The standard buttons of each box seen.
    QList<QMessageBox::StandardButtons> buttons() const { return m_buttons; }

private:
    void answerVisibleBoxes();

    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
    QStringList m_titles;
    QStringList m_texts;
    QList<QMessageBox::StandardButtons> m_buttons;
};
