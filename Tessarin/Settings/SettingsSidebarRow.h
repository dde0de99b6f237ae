#pragma once

#include "Tessarin/Settings/SettingsPage.h"

#include <QAbstractButton>

namespace tessarin {

// One page in the settings sidebar: icon and title, white on the selection colour when chosen.
class SettingsSidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSidebarRow(SettingsPage page, QWidget* parent = nullptr);

    SettingsPage page() const { return m_page; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsPage m_page;
};

} // namespace tessarin
