#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tessarin {

// A titled group of settings rows: the title, a divider, then the rows.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(const QString& title, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    QLabel* titleLabel() const { return m_title; }

private:
    QLabel* m_title;
    QVBoxLayout* m_rows;
};

} // namespace tessarin
