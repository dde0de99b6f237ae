/*
 * Turns a message's body into the text to show, changing only the bodies of file messages.
 */
#include "Tessarin/Design/ShownMessageBody.h"

#include "Tessarin/Design/TextHead.h"
#include "TessarinKit/Vault/AttachmentVault.h"

namespace tessarin {

QString shownName(const QString& fileName)
{
    constexpr qsizetype kept = 120;
    const QString name = AttachmentVault::withoutDirectionControls(fileName);
    // Up to 241 characters stay whole, as 120 + 1 + 120 would save nothing.
    if (name.size() <= 2 * kept + 1)
        return name;
    QString tail = name.right(kept);
    // The cut may split a surrogate pair; the stray second half is dropped.
    if (tail.front().isLowSurrogate())
        tail.remove(0, 1);
    return textHead(name, kept) + QChar(0x2026) + tail;
}

std::optional<QString> shownMessageBody(const MessageRecord& message)
{
    if (message.body && message.kind == QLatin1String("file"))
        return shownName(*message.body);
    return message.body;
}

} // namespace tessarin
