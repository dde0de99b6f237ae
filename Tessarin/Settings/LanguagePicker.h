#pragma once

#include <QComboBox>
#include <QLocale>
#include <QStringList>

namespace tessarin {

// A picker of language or locale identifiers, each entry named in the interface language
// (the identifier itself when it has no name there).
class LanguagePicker : public QComboBox {
    Q_OBJECT
public:
    LanguagePicker(const QString& accessibleName, int width, QWidget* parent = nullptr);

    // Replaces the entries without reporting a change; the selection stays on `current`, or on no
    // entry when `current` is not one of them.
    void setLanguages(const QStringList& identifiers, const QLocale& names, const QString& current);
    void showCurrent(const QString& current);
    QStringList languages() const;
    QString currentLanguage() const { return currentData().toString(); }

signals:
    void languageChosen(const QString& identifier);
};

} // namespace tessarin
