#pragma once

#include <QDialog>
#include <QPointer>

class QPushButton;

namespace tessarin {

class AppPreferences;
class SettingsToggle;

// The screenshot options' settings sheet: one switch for whether the screenshot button and
// shortcut hide the conversation window while capturing. The switch writes the preference at
// once; "完成" and Escape close the sheet.
class ScreenshotSettingsView : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 380;

    explicit ScreenshotSettingsView(AppPreferences* preferences, QWidget* parent = nullptr);

    SettingsToggle* hideWindowToggle() const { return m_hideWindow; }
    QPushButton* doneButton() const { return m_done; }

private:
    void showValue();

    QPointer<AppPreferences> m_preferences;
    SettingsToggle* m_hideWindow;
    QPushButton* m_done;
};

} // namespace tessarin
