/*
 * Builds the settings sheet and ties its switch to one preference in both directions. Flipping the
 * switch updates the preferences object, and that object's change signal leads back to
 * showValue(), which sets the switch from the stored value.
 */
#include "Tessarin/Screenshots/Preview/ScreenshotSettingsView.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/SettingsToggle.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Preferences/AppPreferences.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

ScreenshotSettingsView::ScreenshotSettingsView(AppPreferences* preferences, QWidget* parent)
    : QDialog(parent), m_preferences(preferences), m_done(new QPushButton(tr("完成")))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("截图设置"));
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(20);

    auto* header = new QHBoxLayout;
    header->addWidget(plainLabel(tr("截图设置"), Typography::font(Typography::Style::headline), DesignTokens::primaryLabel()));
    header->addStretch(1);
    // Push buttons in a dialog are otherwise auto-default, and Return would press this one.
    m_done->setAutoDefault(false);
    header->addWidget(m_done);
    column->addLayout(header);

    // The same field as the general settings' "keep the window" switch, seen from the other side.
    m_hideWindow = new SettingsToggle(tr("截图时默认隐藏当前窗口"), std::nullopt, [this](bool on) {
        // The guarded pointer turns null if the preferences are deleted while the sheet is open;
        // the switch then writes nothing.
        if (m_preferences)
            m_preferences->update([on](AppPreferenceValues& v) { v.hideScreenshotWindow = on; });
    });
    column->addWidget(m_hideWindow);

    QLabel* explanation = plainLabel(tr("开启后，点击截图按钮会先隐藏聊天窗口。截图结束或取消后会恢复窗口。"),
                                     Typography::font(Typography::Style::callout), DesignTokens::secondaryLabel());
    explanation->setWordWrap(true);
    // Content has to be in the column before the height is computed below, or the fixed height
    // would leave no room for it.
    column->addWidget(explanation);
    // The wrapped explanation decides the height at the fixed width.
    setFixedHeight(column->totalHeightForWidth(sheetWidth));

    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    if (m_preferences)
        connect(m_preferences, &AppPreferences::valuesChanged, this, &ScreenshotSettingsView::showValue);
    showValue();
}

// Also picks up changes made elsewhere while the sheet is open. Without preferences the switch
// shows off.
void ScreenshotSettingsView::showValue()
{
    m_hideWindow->setOn(m_preferences && m_preferences->values().hideScreenshotWindow);
}

} // namespace tessarin
