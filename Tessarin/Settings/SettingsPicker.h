#pragma once

#include <QComboBox>
#include <QSignalBlocker>

namespace tessarin {

// A settings page's picker: a fixed width, its title as its accessible name, its own label hidden.
inline QComboBox* settingsPicker(const QString& accessibleName, int width)
{
    auto* combo = new QComboBox;
    combo->setAccessibleName(accessibleName);
    combo->setFixedWidth(width);
    return combo;
}

// Shows the entry whose data is `value` without reporting it as a choice.
inline void showPickerChoice(QComboBox* combo, int value)
{
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(combo->findData(value));
}

} // namespace tessarin
