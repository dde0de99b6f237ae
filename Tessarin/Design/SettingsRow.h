#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace tessarin {

// One settings line: the title with an optional explanation under it, the control at the
// trailing edge, and a faint divider below.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QString& title, const std::optional<QString>& detail, QWidget* control,
                QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; } // null without a detail
    QWidget* control() const { return m_control; }

private:
    QLabel* m_title;
    QLabel* m_detail = nullptr;
    QWidget* m_control;
};

} // namespace tessarin
