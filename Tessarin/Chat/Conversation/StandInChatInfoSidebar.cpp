/*
 * Builds a fixed-width column with the conversation's title and a button for each action the
 * caller supplied. Everything is set up in the constructor; afterwards the panel just runs the
 * callbacks on clicks.
 */
#include "Tessarin/Chat/Conversation/StandInChatInfoSidebar.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

ChatInfoSidebar::ChatInfoSidebar(AppModel* model, ConversationID conversationID, std::function<void()> onFindMessages,
                                 std::function<void()> onAddMembers, std::function<void()> onClearHistory, QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(260);
    // A plain widget leaves its background unpainted without this; the fill uses the Window colour
    // set below.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, DesignTokens::panelBackground().in(this));
    setPalette(p);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    // The title is read once, and stays empty without a model.
    auto* title = new QLabel(model ? model->conversationTitle(conversationID) : QString());
    title->setTextFormat(Qt::PlainText);
    title->setFont(Typography::font(Typography::Style::headline));
    column->addWidget(title);
    // An empty callback adds no button, so the caller chooses the entries by what it passes.
    auto add = [&](const QString& text, const std::function<void()>& action) {
        if (!action)
            return;
        auto* button = new QPushButton(text);
        button->setFlat(true);
        // The callback is captured by value because the constructor's parameters are gone by the
        // time of a click.
        connect(button, &QPushButton::clicked, this, [action] { action(); });
        column->addWidget(button);
    };
    add(tr("查找聊天记录"), onFindMessages);
    add(tr("添加成员"), onAddMembers);
    add(tr("清空聊天记录"), onClearHistory);
    column->addStretch(1);
}

} // namespace tessarin
