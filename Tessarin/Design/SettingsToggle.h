#pragma once

#include "Tessarin/Design/SettingsRow.h"

#include <functional>

namespace tessarin {

class SidebarSwitch;

// A settings row whose control is a switch; the switch names itself by the row's title.
class SettingsToggle : public SettingsRow {
    Q_OBJECT
public:
    SettingsToggle(const QString& title, const std::optional<QString>& detail, std::function<void(bool)> onChange,
                   QWidget* parent = nullptr);

    // Shows the value without reporting it as a change.
    void setOn(bool on);
    bool isOn() const;
    SidebarSwitch* toggle() const;
};

} // namespace tessarin
