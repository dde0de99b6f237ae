/*
 * Fills a combo box with named identifiers and reports a selection only when it did not come from
 * the picker's own setters. Both setters block signals while they work, so showing a stored value
 * cannot come back as a new choice.
 */
#include "Tessarin/Settings/LanguagePicker.h"

#include "Tessarin/Platform/Language/LanguageDisplayName.h"

#include <QSignalBlocker>

namespace tessarin {

LanguagePicker::LanguagePicker(const QString& accessibleName, int width, QWidget* parent) : QComboBox(parent)
{
    setAccessibleName(accessibleName);
    setFixedWidth(width);
    // Changes made through setLanguages and showCurrent are not choices.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 means no selection, which is not a language to report.
        if (index >= 0)
            emit languageChosen(itemData(index).toString());
    });
}

void LanguagePicker::setLanguages(const QStringList& identifiers, const QLocale& names, const QString& current)
{
    const QSignalBlocker blocker(this);
    clear();
    for (const QString& identifier : identifiers)
        addItem(languageDisplayName(identifier, names), identifier);
    showCurrent(current);
}

void LanguagePicker::showCurrent(const QString& current)
{
    // Nested inside setLanguages this restores the blocked state it found, so signals stay off
    // until the outer blocker ends. An identifier not in the list gives -1 and clears the
    // selection.
    const QSignalBlocker blocker(this);
    setCurrentIndex(findData(current));
}

QStringList LanguagePicker::languages() const
{
    QStringList identifiers;
    for (int i = 0; i < count(); ++i)
        identifiers.append(itemData(i).toString());
    return identifiers;
}

} // namespace tessarin
