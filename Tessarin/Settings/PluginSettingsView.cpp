/*
 * Shows two fixed, centred lines of secondary text and nothing that can be operated; it reads no
 * state, so there is nothing to refresh.
 */
#include "Tessarin/Settings/PluginSettingsView.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/Typography.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tessarin {

PluginSettingsView::PluginSettingsView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 18, 0, 0);
    layout->setSpacing(16);
    const ColorToken& secondary = DesignTokens::secondaryLabel();
    layout->addWidget(plainLabel(tr("暂无已安装的插件"), Typography::systemFont(15), secondary), 0, Qt::AlignHCenter);
    QLabel* builtIn = plainLabel(tr("当前使用 Tessarin 内置的聊天、朋友圈、截图与语音消息功能。"), Typography::systemFont(13), secondary);
    // The sentence can be wider than the page, so it wraps, and its alignment is set on the label
    // to centre each wrapped line.
    builtIn->setWordWrap(true);
    builtIn->setAlignment(Qt::AlignHCenter);
    layout->addWidget(builtIn);
}

} // namespace tessarin
