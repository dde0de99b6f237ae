#include "Tessarin/Chat/Conversation/ChatComposerHandover.h"

#include "Tessarin/Chat/Composer/ComposerPaste.h"
#include "Tessarin/Chat/Conversation/DraftSaveQueue.h"

namespace tessarin {

ChatComposerHandover::~ChatComposerHandover()
{
    for (const QUrl& url : attachments.urls())
        ComposerPaste::removePastedFile(url);
}

} // namespace tessarin
