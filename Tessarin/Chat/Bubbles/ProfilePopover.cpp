#include "Tessarin/Chat/Bubbles/ProfilePopover.h"

#include "Tessarin/Account/ProfileView.h"
#include "Tessarin/Contacts/ContactProfilePopover.h"
#include "Tessarin/Model/AppModel.h"

#include <QFrame>
#include <QPointer>

#include <memory>

namespace tessarin {

namespace {

// Beside the avatar, towards the conversation.
void placeBeside(QWidget* popover, QWidget* anchor, bool outgoing)
{
    popover->adjustSize();
    const QPoint corner = outgoing ? anchor->mapToGlobal(QPoint(-popover->width() - 6, 0))
                                   : anchor->mapToGlobal(QPoint(anchor->width() + 6, 0));
    popover->move(corner);
    popover->show();
}

} // namespace

void showProfilePopover(QWidget* anchor, AppModel* model, const MessageRecord& message,
                        const std::optional<ContactRecord>& contact, LocalImageThumbnailLoader* thumbnails,
                        ProfileAvatarStore* avatarStore, const MomentLinkActions& momentLinks)
{
    if (message.outgoing && model && model->identity()) {
        ProfileView::popUp(model, thumbnails, avatarStore, anchor, Qt::LeftEdge)->momentLinks = momentLinks;
        return;
    }
    if (contact && model) {
        // The contact's card, with its user ID and safety number: a stranger who took a
        // contact's name is told apart there. Opening the chat from it closes it.
        auto card = std::make_shared<QPointer<QWidget>>();
        auto* popover = new ContactProfilePopover(model, avatarStore, *contact, [card] {
            if (*card)
                (*card)->close();
        });
        *card = popover;
        popover->setParent(anchor, Qt::Popup);
        popover->setAttribute(Qt::WA_DeleteOnClose);
        popover->setObjectName(QStringLiteral("contactPopover"));
        placeBeside(popover, anchor, message.outgoing);
        return;
    }
    // Nobody to show: an empty popover.
    auto* popover = new QFrame(anchor, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setMinimumSize(120, 48);
    placeBeside(popover, anchor, message.outgoing);
}

} // namespace tessarin
