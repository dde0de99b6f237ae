/*
 * Fills the widget with a single ContentUnavailableView, without margins; adding it to the layout
 * makes this widget its parent and owner.
 */
#include "Tessarin/Chat/Conversation/EmptyChatPlaceholder.h"

#include "Tessarin/Design/ContentUnavailableView.h"

#include <QVBoxLayout>

namespace tessarin {

EmptyChatPlaceholder::EmptyChatPlaceholder(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ContentUnavailableView(tr("未选择聊天"), AppIcon::chatEmpty, tr("从左侧选择一个聊天开始")));
}

} // namespace tessarin
