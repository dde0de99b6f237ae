#pragma once

#include "Tessarin/Design/AppIcon.h"

#include <QWidget>

class QLabel;

namespace tessarin {

class AppIconView;

// A title with an icon in front of it; `iconOnly` keeps the title as tooltip and accessible name.
class IconLabel : public QWidget {
    Q_OBJECT
public:
    IconLabel(const QString& title, AppIcon icon, AppIconVariant variant, double size, QWidget* parent = nullptr);

    void setIconOnly(bool iconOnly);
    QLabel* titleLabel() const { return m_title; }
    AppIconView* iconView() const { return m_icon; }

private:
    AppIconView* m_icon;
    QLabel* m_title;
};

} // namespace tessarin
