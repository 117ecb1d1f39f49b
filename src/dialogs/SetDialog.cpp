#include "dialogs/SetDialog.h"

#include "app/MainWindow.h"
#include "bridge/WebApi.h"
#include "dialogs/PreferenceOptions.h"
#include "resources/Resources.h"
#include "ui_SetDialog.h"

namespace {
// Selects the item whose value is value; an unknown value leaves the selector as it is.
void selectValue(QComboBox* selector, const QStringList& values, const QString& value)
{
    const int index = values.indexOf(value);
    if (index >= 0)
        selector->setCurrentIndex(index);
}

// Takes the value of item index into target; indexes outside the selector are ignored.
void takeValue(QString& target, const QStringList& values, int index)
{
    const QString value = PreferenceOptions::valueAt(values, index);
    if (!value.isEmpty())
        target = value;
}
} // namespace

SetDialog::SetDialog(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::SetDialog>())
{
    initialiseResources();
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("偏好设置"));
    m_pending = readPreferences(*openSettings());
}

SetDialog::~SetDialog() = default;

void SetDialog::setBridge(WebApi* bridge)
{
    m_bridge = bridge;
}

void SetDialog::setMainWindow(MainWindow* window)
{
    m_mainWindow = window;
}

void SetDialog::selectLayoutPreferences(const Preferences& preferences)
{
    selectValue(m_ui->fontsize, PreferenceOptions::fontSizes(), preferences.fontLevel);
    selectValue(m_ui->theme, PreferenceOptions::themes(), preferences.theme);
    selectValue(m_ui->textAlign, PreferenceOptions::textAligns(), preferences.textAlign);
    m_ui->fontFamily->setCurrentText(preferences.fontFamily);
}

void SetDialog::synchroniseAtStartup(const Preferences& preferences)
{
    for (QComboBox* selector : findChildren<QComboBox*>())
        selector->setEnabled(true);
    m_ui->explainTipState->setEnabled(preferences.explainState != QLatin1String("close"));
    selectTranslationState(preferences.translationState);
    selectValue(m_ui->explainState, PreferenceOptions::explainStates(), preferences.explainState);
    m_ui->playRepeatTimes->setCurrentIndex(preferences.playRepeatTimes.toInt() - 3);
}

void SetDialog::selectTranslationState(const QString& state)
{
    selectValue(m_ui->translationState, PreferenceOptions::translationStates(), state);
}

void SetDialog::setTranslationAvailable(bool available)
{
    m_ui->translationState->setEnabled(available);
}

void SetDialog::on_fontsize_currentIndexChanged(int index)
{
    takeValue(m_pending.fontLevel, PreferenceOptions::fontSizes(), index);
}

void SetDialog::on_theme_currentIndexChanged(int index)
{
    takeValue(m_pending.theme, PreferenceOptions::themes(), index);
}

void SetDialog::on_textAlign_currentIndexChanged(int index)
{
    takeValue(m_pending.textAlign, PreferenceOptions::textAligns(), index);
}

void SetDialog::on_fontFamily_currentTextChanged(const QString& arg1)
{
    m_pending.fontFamily = arg1;
}

void SetDialog::on_explainState_currentIndexChanged(int index)
{
    takeValue(m_pending.explainState, PreferenceOptions::explainStates(), index);
    if (index >= 0 && index < PreferenceOptions::explainStates().size())
        m_ui->explainTipState->setEnabled(index != 0);
}

void SetDialog::on_explainTipState_currentIndexChanged(int index)
{
    takeValue(m_pending.explainTipState, PreferenceOptions::explainTipStates(), index);
}

void SetDialog::on_translationState_currentIndexChanged(int index)
{
    takeValue(m_pending.translationState, PreferenceOptions::translationStates(), index);
}

void SetDialog::on_playRepeatTimes_currentIndexChanged(int index)
{
    // No item selected (a stored count outside the list) keeps the stored text.
    if (index >= 0)
        m_pending.playRepeatTimes = QString::number(index + 3);
}

void SetDialog::on_okBtn_clicked()
{
    writePreferences(*openSettings(), m_pending);
    if (m_bridge) {
        m_bridge->setPreferences(m_pending);
        m_bridge->setSet(m_pending);
    }
    close();
}

void SetDialog::on_cancelBtn_clicked()
{
    close();
}
