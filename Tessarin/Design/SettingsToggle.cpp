/*
 * Puts a switch into a settings row and passes its toggles on to a callback, except changes made
 * through setOn.
 */
#include "Tessarin/Design/SettingsToggle.h"

#include "Tessarin/Design/SidebarSwitch.h"

#include <QSignalBlocker>

namespace tessarin {

SettingsToggle::SettingsToggle(const QString& title, const std::optional<QString>& detail,
                               std::function<void(bool)> onChange, QWidget* parent)
    : SettingsRow(title, detail, new SidebarSwitch(title), parent)
{
    connect(toggle(), &SidebarSwitch::toggled, this, [onChange = std::move(onChange)](bool on) {
        if (onChange)
            onChange(on);
    });
}

// The cast holds because the constructor hands the base a SidebarSwitch and the row has no way to
// replace it.
SidebarSwitch* SettingsToggle::toggle() const { return static_cast<SidebarSwitch*>(control()); }

void SettingsToggle::setOn(bool on)
{
    const QSignalBlocker blocker(toggle());
    toggle()->setChecked(on);
}

bool SettingsToggle::isOn() const { return toggle()->isChecked(); }

} // namespace tessarin
