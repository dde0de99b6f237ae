#pragma once

#include <QDialog>
#include <QStringList>

class QPushButton;

namespace tessarin {

// A short text over a settings page: a title, paragraphs that wrap, and "完成" (also Return).
class SettingsInfoSheet : public QDialog {
    Q_OBJECT
public:
    SettingsInfoSheet(const QString& title, const QStringList& paragraphs, int spacing, int width,
                      QWidget* parent = nullptr);

    QPushButton* doneButton() const { return m_done; }

private:
    QPushButton* m_done;
};

} // namespace tessarin
