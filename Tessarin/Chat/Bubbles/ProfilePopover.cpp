#include "Tessarin/Chat/Bubbles/ProfilePopover.h"

#include "Tessarin/Account/ProfileView.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace tessarin {

void showProfilePopover(QWidget* anchor, AppModel* model, const MessageRecord& message,
                        const std::optional<ContactRecord>& contact, const MomentLinkActions& momentLinks)
{
    if (message.outgoing && model && model->identity()) {
        ProfileView::popUp(model, anchor, Qt::LeftEdge)->momentLinks = momentLinks;
        return;
    }
    auto* popover = new QFrame(anchor, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(popover);
    layout->setContentsMargins(16, 16, 16, 16);
    std::optional<QString> name;
    if (message.outgoing && model && model->identity())
        name = model->identity()->username;
    else if (contact)
        name = contact->note && !contact->note->isEmpty() ? *contact->note : contact->username;
    if (name) {
        layout->addWidget(new Avatar(*name, 48, false, message.senderUserID));
        auto* label = new QLabel(*name);
        label->setTextFormat(Qt::PlainText);
        label->setFont(Typography::font(Typography::Style::headline));
        layout->addWidget(label);
    } else {
        popover->setMinimumSize(120, 48);
    }
    popover->adjustSize();
    const bool outgoing = message.outgoing;
    // The arrow side of the original: beside the avatar, towards the conversation.
    const QPoint corner = outgoing ? anchor->mapToGlobal(QPoint(-popover->width() - 6, 0))
                                   : anchor->mapToGlobal(QPoint(anchor->width() + 6, 0));
    popover->move(corner);
    popover->show();
}

} // namespace tessarin
