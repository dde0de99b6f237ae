/*
 * Pasted files still listed here at destruction are deleted unless copied, so a page that takes
 * over the attachments has to move them out of this object first.
 */
#include "Tessarin/Chat/Conversation/ChatComposerHandover.h"

#include "Tessarin/Chat/Conversation/DraftSaveQueue.h"
#include "Tessarin/Editor/ComposerPaste.h"
#include "Tessarin/Editor/PastedImageWriter.h"

namespace tessarin {

ChatComposerHandover::ChatComposerHandover(ConversationID conversation) : conversationID(std::move(conversation)) {}

ChatComposerHandover::~ChatComposerHandover()
{
    for (const QUrl& url : attachments.urls()) {
        if (!copiedFiles.contains(url))
            ComposerPaste::removePastedFile(url);
    }
}

void ChatComposerHandover::carryPictures(PastedImageWriter& from)
{
    if (!from.isBusy())
        return;
    // Made once and reused, as replacing the writer would destroy pictures carried earlier.
    if (!pictures)
        pictures = std::make_unique<PastedImageWriter>();
    pictures->adopt(from, {});
}

} // namespace tessarin
