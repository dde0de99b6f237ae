#pragma once

#include "Tessarin/Design/MomentLinkActions.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <optional>

class QWidget;

namespace tessarin {

class AppModel;
class LocalImageThumbnailLoader;
class ProfileAvatarStore;

// The avatar's popover: the own profile card for an outgoing message (its own-moments pictures
// decoded by `thumbnails`, their links sent to `momentLinks`), the contact's card for a contact,
// empty otherwise; the avatars from `avatarStore`.
void showProfilePopover(QWidget* anchor, AppModel* model, const MessageRecord& message,
                        const std::optional<ContactRecord>& contact, LocalImageThumbnailLoader* thumbnails,
                        ProfileAvatarStore* avatarStore, const MomentLinkActions& momentLinks = {});

} // namespace tessarin
