#pragma once

#include "Tessarin/Design/AppIcon.h"

#include <QAbstractButton>

namespace tessarin {

// A round 40-point button over the gallery's picture for moving to the previous or next item.
class MacMediaGalleryNavigationButton : public QAbstractButton {
    Q_OBJECT
public:
    MacMediaGalleryNavigationButton(AppIcon icon, const QString& title, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
};

} // namespace tessarin
