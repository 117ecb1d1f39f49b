/*
 * Implements the preferences dialog around two Preferences copies. m_pending follows every
 * selector change, and m_shownWith is the state taken when the dialog was shown or last accepted.
 * Each selector slot writes its value into m_pending, then previewPending pushes the whole set to
 * the bridge for a live preview. OK writes the settings and makes m_pending the new baseline.
 * reject covers Cancel, Esc and closing the window: it reselects m_shownWith with previews held
 * back, then sends the restored set once. The form is laid out in code, and event() refits the
 * fixed size whenever the layouts ask for a new one.
 */
#include "dialogs/SetDialog.h"

#include "app/MainWindow.h"
#include "bridge/WebApi.h"
#include "dialogs/PreferenceOptions.h"
#include "resources/Resources.h"
#include "ui_SetDialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// Selects the item whose value is value; an unknown value leaves the selector as it is.
void selectValue(QComboBox* selector, const QStringList& values, const QString& value)
{
    // For example, "Night" selects theme item 1. A value not in the list leaves the current
    // selection and does not fire the index slot.
    const int index = values.indexOf(value);
    if (index >= 0)
        selector->setCurrentIndex(index);
}

// fitToContents never makes the dialog smaller than this.
const QSize kDesignedSize(440, 350);

// Takes the value of item index into target; indexes outside the selector are ignored.
void takeValue(QString& target, const QStringList& values, int index)
{
    const QString value = PreferenceOptions::valueAt(values, index);
    // Every list entry is non-empty, so an empty result only means the index was out of range, for
    // example -1 from a cleared selector. The earlier value is then kept.
    if (!value.isEmpty())
        target = value;
}
} // namespace

SetDialog::SetDialog(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::SetDialog>())
{
    initialiseResources();
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("偏好设置"));
    arrangeForm();
    // Both copies start from the settings file, so a cancel before the first showing has nothing
    // to undo.
    m_pending = readPreferences(*openSettings());
    m_shownWith = m_pending;
}

SetDialog::~SetDialog() = default;

// The form's widgets go into layouts, so every label and selector gets the room its text needs
// whatever the font; the dialog then takes the size the layouts ask for.
void SetDialog::arrangeForm()
{
    // The stretch pushes the caption to the right edge of the banner.
    auto bannerRow = new QHBoxLayout(m_ui->banner);
    bannerRow->setContentsMargins(20, 0, 20, 0);
    m_ui->bannerCaption->setParent(m_ui->banner);
    bannerRow->addStretch();
    bannerRow->addWidget(m_ui->bannerCaption);
    m_ui->banner->setFixedHeight(50);
    m_ui->banner->setMinimumWidth(0);

    auto grid = new QGridLayout(m_ui->commonSet);
    grid->setContentsMargins(14, 6, 14, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    // A heading spans all four grid columns, and every heading after the first gets 2 px of extra
    // top margin.
    const auto heading = [grid](QWidget* label, int row) {
        grid->addWidget(label, row, 0, 1, 4);
        label->setContentsMargins(0, row == 0 ? 0 : 2, 0, 0);
    };
    // The grid has four columns: label, selector, label, selector. pair puts a label at column and
    // its selector at column + 1.
    const auto pair = [grid](QWidget* label, QWidget* selector, int row, int column) {
        grid->addWidget(label, row, column);
        grid->addWidget(selector, row, column + 1);
    };
    heading(m_ui->layoutHeading, 0);
    pair(m_ui->fontsizeLabel, m_ui->fontsize, 1, 0);
    pair(m_ui->themeLabel, m_ui->theme, 1, 2);
    pair(m_ui->textAlignLabel, m_ui->textAlign, 2, 0);
    pair(m_ui->fontFamilyLabel, m_ui->fontFamily, 2, 2);
    heading(m_ui->explainHeading, 3);
    pair(m_ui->translationStateLabel, m_ui->translationState, 4, 0);
    // "等级" names what the selector chooses, so it stands right before it.
    auto level = new QHBoxLayout;
    level->setSpacing(6);
    level->addWidget(m_ui->explainLevelLabel);
    level->addWidget(m_ui->explainState, 1);
    // Column 3 of row 4 holds a nested row, so the level label and its stretched selector share a
    // single grid cell.
    grid->addWidget(m_ui->explainStateLabel, 4, 2);
    grid->addLayout(level, 4, 3);
    pair(m_ui->explainTipStateLabel, m_ui->explainTipState, 5, 2);
    heading(m_ui->playHeading, 6);
    // The longest label has a row of its own rather than widening the first column.
    auto repeat = new QHBoxLayout;
    repeat->setSpacing(8);
    repeat->addWidget(m_ui->playRepeatTimesLabel);
    repeat->addWidget(m_ui->playRepeatTimes);
    repeat->addStretch();
    grid->addLayout(repeat, 7, 0, 1, 4);
    // The empty row 8 takes any spare height, so the rows stay packed at the top.
    grid->setRowStretch(8, 1);
    // Only the selector columns 1 and 3 grow; the label columns keep the width their text asks
    // for.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // Minimum widths from the form file are dropped so that each width follows its contents.
    for (QComboBox* selector : m_ui->commonSet->findChildren<QComboBox*>()) {
        selector->setMinimumWidth(0);
        selector->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    for (QLabel* label : m_ui->commonSet->findChildren<QLabel*>())
        label->setMinimumWidth(0);

    auto buttons = new QHBoxLayout;
    buttons->setContentsMargins(14, 0, 14, 8);
    buttons->addStretch();
    buttons->addWidget(m_ui->okBtn);
    buttons->addWidget(m_ui->cancelBtn);
    for (QPushButton* button : {m_ui->okBtn, m_ui->cancelBtn})
        button->setMinimumSize(80, 28);

    auto column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_ui->banner);
    column->addWidget(m_ui->tabWidget, 1);
    column->addLayout(buttons);
    m_ui->banner->raise();
    // This runs after every layout is in place, since the size comes from the top layout's hints.
    fitToContents();
}

void SetDialog::fitToContents()
{
    const QLayout* column = layout();
    // The three sizes are merged dimension by dimension. A hint of 420 × 380 with the designed 440
    // × 350 gives 440 × 380.
    const QSize wanted =
        column->totalSizeHint().expandedTo(column->totalMinimumSize()).expandedTo(kDesignedSize);
    // Resizing only on a change keeps the LayoutRequest handler from setting the same fixed size
    // again and again.
    if (minimumSize() != wanted || maximumSize() != wanted)
        setFixedSize(wanted);
}

bool SetDialog::event(QEvent* event)
{
    // The base class runs first, so the layout has handled the request before the dialog measures
    // it.
    const bool handled = QDialog::event(event);
    // A larger font (the dialog's own or the application's) makes the widgets ask for more room.
    if (event->type() == QEvent::LayoutRequest)
        fitToContents();
    return handled;
}

void SetDialog::showEvent(QShowEvent* event)
{
    // Cancel returns to the state as it was at each showing, not only the first.
    m_shownWith = m_pending;
    QDialog::showEvent(event);
}

void SetDialog::previewPending()
{
    // No preview is sent while the dialog is hidden, so startup selection through
    // selectLayoutPreferences changes no page. None is sent during reject's restore either.
    if (m_bridge && isVisible() && !m_restoring)
        m_bridge->setSet(m_pending);
}

void SetDialog::selectAll(const Preferences& preferences)
{
    selectLayoutPreferences(preferences);
    selectTranslationState(preferences.translationState);
    selectValue(m_ui->explainState, PreferenceOptions::explainStates(), preferences.explainState);
    selectValue(m_ui->explainTipState, PreferenceOptions::explainTipStates(), preferences.explainTipState);
    selectValue(m_ui->playRepeatTimes, PreferenceOptions::playRepeatTimes(), preferences.playRepeatTimes);
}

void SetDialog::reject()
{
    // Without a change, nothing is reselected or sent.
    if (!(m_pending == m_shownWith)) {
        // selectAll fires the index slots. m_restoring stops each of them from previewing, and one
        // setSet follows instead.
        m_restoring = true;
        selectAll(m_shownWith);
        m_restoring = false;
        // Set directly, because selectValue skips unknown values, so the slots may not have
        // restored every field.
        m_pending = m_shownWith;
        if (m_bridge)
            m_bridge->setSet(m_pending);
    }
    QDialog::reject();
}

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
    // The font family is chosen by its text, not through the fontFamilies list.
    m_ui->fontFamily->setCurrentText(preferences.fontFamily);
}

void SetDialog::synchroniseAtStartup(const Preferences& preferences)
{
    for (QComboBox* selector : findChildren<QComboBox*>())
        selector->setEnabled(true);
    // The tip selector is usable only while explanations are not "close", the same rule as
    // on_explainState_currentIndexChanged.
    m_ui->explainTipState->setEnabled(preferences.explainState != QLatin1String("close"));
    selectTranslationState(preferences.translationState);
    selectValue(m_ui->explainState, PreferenceOptions::explainStates(), preferences.explainState);
    // The count text maps to an index, so "5" becomes 2.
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
    previewPending();
}

void SetDialog::on_theme_currentIndexChanged(int index)
{
    takeValue(m_pending.theme, PreferenceOptions::themes(), index);
    previewPending();
}

void SetDialog::on_textAlign_currentIndexChanged(int index)
{
    takeValue(m_pending.textAlign, PreferenceOptions::textAligns(), index);
    previewPending();
}

void SetDialog::on_fontFamily_currentTextChanged(const QString& arg1)
{
    m_pending.fontFamily = arg1;
    previewPending();
}

void SetDialog::on_explainState_currentIndexChanged(int index)
{
    takeValue(m_pending.explainState, PreferenceOptions::explainStates(), index);
    // Only a valid index changes the enabled state: index 0 ("close") disables the tip selector,
    // and -1 leaves it as it is.
    if (index >= 0 && index < PreferenceOptions::explainStates().size())
        m_ui->explainTipState->setEnabled(index != 0);
    previewPending();
}

void SetDialog::on_explainTipState_currentIndexChanged(int index)
{
    takeValue(m_pending.explainTipState, PreferenceOptions::explainTipStates(), index);
    previewPending();
}

void SetDialog::on_translationState_currentIndexChanged(int index)
{
    takeValue(m_pending.translationState, PreferenceOptions::translationStates(), index);
    previewPending();
}

void SetDialog::on_playRepeatTimes_currentIndexChanged(int index)
{
    // No item selected (a stored count outside the list) keeps the stored text.
    if (index >= 0)
        m_pending.playRepeatTimes = QString::number(index + 3);
    previewPending();
}

void SetDialog::on_okBtn_clicked()
{
    // The bridge gets both the stored preferences and the display set.
    writePreferences(*openSettings(), m_pending);
    if (m_bridge) {
        m_bridge->setPreferences(m_pending);
        m_bridge->setSet(m_pending);
    }
    // A later reject then keeps the accepted choices instead of reverting them.
    m_shownWith = m_pending;
    accept();
}

void SetDialog::on_cancelBtn_clicked()
{
    // Cancel, Esc and closing the window all take the same restore path.
    reject();
}
