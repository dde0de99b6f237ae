#pragma once

#include "Tessarin/Model/AppPhase.h"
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
    // What the exports read and where they go; built from the model, replaced in tests.
    struct Context {
        QHash<UserID, ContactRecord> contacts;
        QHash<BlobID, AttachmentRecord> attachments;
        const AttachmentVault* vault = nullptr;
        std::function<void(const AppBanner&)> showBanner;
        // Opens a new e-mail; false when the desktop has no mail program.
        std::function<bool(const QString& text, const QStringList& files)> mail;
        // A modal folder chooser; nothing when cancelled.
        std::function<std::optional<QString>()> chooseFolder;
        QString picturesFolder;
        static Context fromModel(AppModel& model, QWidget* dialogParent);
    };

    MacSelectionExports(std::vector<MessageRecord> messages, Context context, QWidget* parent = nullptr);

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

    std::vector<MessageRecord> m_messages;
    Context m_context;
    QList<QPushButton*> m_exportButtons;
    bool m_copying = false;
};

} // namespace tessarin
