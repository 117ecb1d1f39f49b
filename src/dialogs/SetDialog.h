#pragma once

#include "app/Settings.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class SetDialog;
}
class MainWindow;
class WebApi;

// The reading preferences dialog. While it is open every choice shows at once in the pages; OK
// writes the settings file and keeps the choices, Cancel (or closing the window) puts the selectors
// and the pages back as they were when the dialog opened.
class SetDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SetDialog(QWidget* parent = nullptr);
    ~SetDialog() override;

    void setBridge(WebApi* bridge);
    void setMainWindow(MainWindow* window);

    // Font size, theme, alignment and font family from preferences, as a user choice would.
    void selectLayoutPreferences(const Preferences& preferences);
    // The remaining selectors and their enabled states at start-up.
    void synchroniseAtStartup(const Preferences& preferences);
    void selectTranslationState(const QString& state);
    void setTranslationAvailable(bool available);

    const Preferences& pending() const { return m_pending; }

public slots:
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void on_fontsize_currentIndexChanged(int index);
    void on_theme_currentIndexChanged(int index);
    void on_textAlign_currentIndexChanged(int index);
    void on_fontFamily_currentTextChanged(const QString& arg1);
    void on_explainState_currentIndexChanged(int index);
    void on_explainTipState_currentIndexChanged(int index);
    void on_translationState_currentIndexChanged(int index);
    void on_playRepeatTimes_currentIndexChanged(int index);
    void on_okBtn_clicked();
    void on_cancelBtn_clicked();

private:
    void arrangeForm();
    // The form at its preferred size, never below the designed 440 × 350.
    void fitToContents();
    void previewPending();
    void selectAll(const Preferences& preferences);

    QPointer<WebApi> m_bridge;
    QPointer<MainWindow> m_mainWindow;
    std::unique_ptr<Ui::SetDialog> m_ui;
    Preferences m_pending;
    Preferences m_shownWith;
    bool m_restoring = false;
};
