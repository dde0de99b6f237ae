#pragma once

#include "Tessarin/Chat/Composer/ComposerAttachmentDraft.h"
#include "Tessarin/Editor/ComposerPaste.h"
#include "Tessarin/Chat/Conversation/ChatComposerHandover.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace tessarin {

class Composer;
class DraftSaveQueue;
class PastedImageWriter;
struct ChatPageContext;

// What the conversation page's composer writes: the draft and its saving, the quote, the
// mentions, the attachment draft with the files pasted, dropped or picked for it, sending it
// all, and handing it to the page that takes this one's place.
class ChatComposerController : public QObject {
    Q_OBJECT
public:
    ChatComposerController(ChatPageContext& page, Composer* composer, QObject* parent = nullptr);

    void editDraft(const QString& text);
    // The stored draft of the conversation, or what a predecessor handed over.
    void loadDraft();
    // Gives what is being written to the page that replaces this one.
    std::unique_ptr<ChatComposerHandover> handOver();
    // Takes over a predecessor's composer instead of the stored draft (now when `loaded`, else
    // when the draft is loaded); one for another conversation is dropped.
    void adopt(std::unique_ptr<ChatComposerHandover> handover, bool loaded);
    void send();
    void quote(const MessageRecord& message);
    void cancelQuote();
    // The quote waiting in the composer follows a recall of its message: neither the bar nor
    // the reply may show the recalled text again.
    void followRecall(const std::deque<MessageRecord>& messages);

    // The attachment draft. Pasted or dropped images that leave it unsent are deleted; files on
    // their way out are not.
    void replaceAttachmentDraft(ComposerAttachmentDraft draft);
    bool receiveFiles(const QList<QUrl>& urls);
    void pasteFiles(const QMimeData* data);
    void addImportedFiles(const QList<QUrl>& urls);
    void filesCopied(const QList<QUrl>& urls);
    bool handleDrop(const QMimeData* data);
    void materializeDroppedImage(ComposerPaste::ImageData image);
    // A dropped picture made a file (none: it gave no file).
    void receivePicture(const std::optional<QUrl>& file);

    // Mentions.
    std::vector<ContactRecord> mentionCandidates() const;
    std::optional<ContactRecord> highlightedMention() const;
    bool mentionPickerVisible() const;
    void mentionMove(int step);
    void mentionSelect();
    void mentionDismiss();
    void insertMention(const ContactRecord& candidate);

private:
    void draftChanged();
    void saveDraft(const QString& text);
    void applyHandover();
    int addToAttachmentDraft(const QList<QUrl>& urls);
    void removePastedFiles(const QList<QUrl>& urls, const QList<QUrl>& kept);

    ChatPageContext& m_page;
    Composer* m_composer;
    std::shared_ptr<DraftSaveQueue> m_draftSaving;
    std::unique_ptr<ChatComposerHandover> m_handover; // applied when the draft is loaded
    // Dropped pictures being made files; leaving the page cancels them.
    PastedImageWriter* m_droppedImages;
    // Files a chip's 剪切 or 复制 put on the clipboard: a pasted picture among them keeps its file
    // when its chip goes, so that it can be pasted back or elsewhere (the next start sweeps it).
    QList<QUrl> m_copiedFiles;
};

} // namespace tessarin
