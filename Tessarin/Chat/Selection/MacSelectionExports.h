#pragma once

#include "Tessarin/Model/AppPhase.h"
#include "Tessarin/Platform/Mail/MailComposer.h"
#include "TessarinStorage/ChatStore/Records/AttachmentRecord.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPushButton;

namespace tessarin {

class AppModel;
class AttachmentVault;

// The menu of further actions on the selected messages: add them to a new e-mail, save their
// files (or a transcript) into a folder, or save their images and videos to Pictures. Files are
// copied off the main thread, with the export buttons off meanwhile; closing the menu or its
// cancel button stops the copying. Failures become warning banners; `completed` follows a
// successful export or the cancel button.
class MacSelectionExports : public QWidget {
    Q_OBJECT
public:
    // The selected messages as they stand (none recalled or deleted, in timeline order) and what
    // the exports read of their senders and attachments.
    struct Selection {
        std::vector<MessageRecord> messages;
        QHash<UserID, ContactRecord> contacts;
        QHash<BlobID, AttachmentRecord> attachments;
    };
    // What the exports read and where they go; built from the model, replaced in tests.
    struct Context {
        // Read anew at each click: a message recalled while the menu is open is not exported.
        std::function<Selection()> read;
        const AttachmentVault* vault = nullptr;
        std::function<void(const AppBanner&)> showBanner;
        // Opens a new e-mail.
        std::function<MailComposer::Outcome(const QString& text, const QStringList& files)> mail;
        // A modal folder chooser; nothing when cancelled.
        std::function<std::optional<QString>()> chooseFolder;
        QString picturesFolder;
        static Context fromModel(AppModel& model, std::function<std::vector<MessageRecord>()> selectedMessages,
                                 QWidget* dialogParent);
    };

    explicit MacSelectionExports(Context context, QWidget* parent = nullptr);

    // A transcript too long for a mail's body waits here for the mail program, which may read it
    // long after; what earlier runs left goes at start-up.
    static QString mailFolderRoot();
    static void sweepMailFolders();

    // The local files of the selection's attachments, oldest change first; a banner tells when
    // some are not downloaded.
    QStringList attachmentFiles() const;
    // Sender, time and content of each message, entries apart by an empty line.
    QString transcript() const;

    void addToMail();
    void saveToFolder();
    void saveToPictures();

signals:
    void completed();

private:
    void copyAll(const QStringList& files, const QString& folder);
    void setCopying(bool copying);
    void warn(const QString& text) const;
    Selection selection() const;
    bool closedForNothingLeft(const Selection& selection);
    QStringList attachmentFiles(const Selection& selection, bool tellSkipped = true) const;
    static QString transcript(const Selection& selection);

    Context m_context;
    QList<QPushButton*> m_exportButtons;
    bool m_copying = false;
};

} // namespace tessarin
