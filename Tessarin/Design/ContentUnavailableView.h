#pragma once

#include "Tessarin/Design/AppIcon.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;
class QPushButton;

namespace tessarin {

// The empty and error state of a screen: a 44-point outline icon, a title, an optional
// description shown as it is, and optional action buttons below.
class ContentUnavailableView : public QWidget {
    Q_OBJECT
public:
    ContentUnavailableView(const QString& title, AppIcon icon, const QString& description = {},
                           QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    // Null when no description was given.
    QLabel* descriptionLabel() const { return m_description; }
    // Adds a button under the text; returns it so the caller can connect it.
    QPushButton* addAction(const QString& title);

private:
    QVBoxLayout* m_layout;
    QLabel* m_title;
    QLabel* m_description = nullptr;
};

} // namespace tessarin
