/*
 * Builds a row of five buttons once and lets the owner swap the callbacks behind them. Position
 * links everything: titles, the callback table in the click handler and the indices in
 * setActions() must keep the same order.
 */
#include "Tessarin/Chat/Conversation/StandInMacSelectionToolbar.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace tessarin {

MacSelectionToolbar::MacSelectionToolbar(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 14);
    row->addStretch(1);
    const QStringList titles{tr("转发"), tr("复制"), tr("收藏"), tr("删除"), tr("更多")};
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QPushButton(titles[i]);
        button->setAccessibleName(titles[i]);
        button->setFlat(true);
        connect(button, &QPushButton::clicked, this, [this, i] {
            // The table is made at the click, so it reads the callbacks set last, not those
            // present when the button was built.
            const std::function<void()>* actions[] = {&m_actions.onForward, &m_actions.onCopy, &m_actions.onFavorite,
                                                      &m_actions.onDelete, &m_actions.onMore};
            // Before setActions() is called the buttons are there but their callbacks are empty,
            // and calling an empty std::function throws.
            if (*actions[i])
                (*actions[i])();
        });
        m_buttons.append(button);
        row->addWidget(button);
        row->addStretch(1);
    }
}

void MacSelectionToolbar::setActions(const Actions& actions)
{
    m_actions = actions;
    m_buttons[0]->setVisible(bool(actions.onForward));
    m_buttons[1]->setVisible(bool(actions.onCopy));
    m_buttons[2]->setVisible(bool(actions.onFavorite));
    m_buttons[3]->setVisible(bool(actions.onDelete));
    m_buttons[4]->setVisible(bool(actions.onMore));
}

void MacSelectionToolbar::setEnabledState(bool enabled)
{
    // Enabling is separate from visibility, so a hidden button stays hidden.
    for (QPushButton* button : std::as_const(m_buttons))
        button->setEnabled(enabled);
}

} // namespace tessarin
