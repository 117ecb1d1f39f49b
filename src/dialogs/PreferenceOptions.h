#pragma once

#include <QString>
#include <QStringList>

// The values behind the preference selectors, by item index.
namespace PreferenceOptions {

const QStringList& fontSizes();
const QStringList& themes();
const QStringList& textAligns();
const QStringList& fontFamilies();
const QStringList& translationStates();
const QStringList& explainStates();
const QStringList& explainTipStates();
const QStringList& playRepeatTimes();

// The value of item index, or an empty text when the index is outside the list.
QString valueAt(const QStringList& values, int index);

} // namespace PreferenceOptions
