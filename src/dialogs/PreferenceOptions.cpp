/*
 * Holds the fixed value lists behind the preference selectors. Each list is built once, as a
 * function-local static on its first call, and is returned by reference. Item i of a selector
 * stands for entry i of its list. valueAt turns a selector index back into a value and guards the
 * range. The order of the entries is part of the contract, so reordering a list changes what every
 * stored index means.
 */
#include "dialogs/PreferenceOptions.h"

namespace PreferenceOptions {

const QStringList& fontSizes()
{
    static const QStringList values{QStringLiteral("Smaller"), QStringLiteral("Medium"),
                                    QStringLiteral("Large"), QStringLiteral("Larger"),
                                    QStringLiteral("Largest")};
    return values;
}

const QStringList& themes()
{
    static const QStringList values{QStringLiteral("Normal"), QStringLiteral("Night"),
                                    QStringLiteral("Sepia"),  QStringLiteral("Gentle"),
                                    QStringLiteral("Fresh"),  QStringLiteral("Green"),
                                    QStringLiteral("Pink"),   QStringLiteral("Parchment")};
    return values;
}

const QStringList& textAligns()
{
    static const QStringList values{QStringLiteral("justify"), QStringLiteral("left")};
    return values;
}

const QStringList& fontFamilies()
{
    static const QStringList values{
        QStringLiteral("Arial"),           QStringLiteral("Courier"), QStringLiteral("Gabriola"),
        QStringLiteral("Helvetica"),       QStringLiteral("Italic"),  QStringLiteral("Roman"),
        QStringLiteral("Times New Roman"), QStringLiteral("Tahoma"),  QStringLiteral("Verdana")};
    return values;
}

const QStringList& translationStates()
{
    static const QStringList values{QStringLiteral("on"), QStringLiteral("tap"), QStringLiteral("off")};
    return values;
}

const QStringList& explainStates()
{
    // Index 0 must stay "close", because SetDialog enables the tip selector only for an index
    // other than 0.
    static const QStringList values{QStringLiteral("close"), QStringLiteral("primary"),
                                    QStringLiteral("middle"), QStringLiteral("senior")};
    return values;
}

const QStringList& explainTipStates()
{
    static const QStringList values{QStringLiteral("highlight"), QStringLiteral("explain")};
    return values;
}

const QStringList& playRepeatTimes()
{
    // The entries must keep running upward from "3": SetDialog turns index i into the count i + 3
    // and a stored count n into index n − 3.
    static const QStringList values{QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")};
    return values;
}

QString valueAt(const QStringList& values, int index)
{
    // An index of -1 (no item selected) or one past the end gives an empty text. For example,
    // valueAt(textAligns(), 1) is "left" and valueAt(textAligns(), 2) is empty.
    return index >= 0 && index < values.size() ? values.at(index) : QString();
}

} // namespace PreferenceOptions
