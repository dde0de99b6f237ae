#pragma once

#include "Tessarin/Screenshots/Forward/ScreenshotForwardSelection.h"
#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace tessarin {

class AppModel;
class ConversationAvatarSource;
class ContentUnavailableView;
class ProfileAvatarStore;
class ScreenshotForwardRows;
class ScreenshotPictureView;
class SearchField;
class Spinner;

// Sends one finished screenshot to any number of conversations: a preview of the file, a
// searchable list of the model's conversations to tick, and a send run that goes to one
// conversation after another. Failed recipients stay ticked and marked, and a retry sends only
// to those that have not received it, so nobody gets the screenshot twice. The sheet never
// deletes the file; `onCancel` and `onSent` end the presentation.
class ScreenshotForwardSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 600;
    static constexpr int sheetHeight = 470;

    // Sends the file to one conversation: true once it was handed to the engine.
    using Send = std::function<QCoro::Task<bool>(QUrl url, ConversationID to)>;

    // `send` empty: the model's sendAttachment.
    // `avatarStore` holds the chats' avatars; none: the defaults show.
    ScreenshotForwardSheet(AppModel* model, ProfileAvatarStore* avatarStore, QUrl url, std::function<void()> onCancel,
                           std::function<void()> onSent, Send send = {}, QWidget* parent = nullptr);
    ~ScreenshotForwardSheet() override;

    const ScreenshotForwardSelection& selection() const { return m_selection; }
    // The model's conversations whose title holds the trimmed search text, letter case ignored.
    std::vector<ConversationRecord> filteredConversations() const;
    bool previewLoaded() const { return !m_preview.isNull(); }
    bool previewFailed() const { return m_previewFailed; }
    bool canSend() const;

    void toggle(const ConversationID& id);
    void send();
    void cancel();

    SearchField* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    QLabel* emptyLabel() const { return m_empty; }
    bool showsEmptyLine() const;
    QLabel* failureLabel() const { return m_failure; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* progressLabel() const { return m_progress; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }
    ContentUnavailableView* unreadableView() const { return m_unreadable; }

    void reject() override;

signals:
    void previewReady();
    // A send run ended (every send of it answered).
    void runFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QCoro::Task<void> loadPreview();
    QCoro::Task<void> runSends(QList<ConversationID> recipients);
    void reload();
    void refresh();

    QPointer<AppModel> m_model;
    QUrl m_url;
    std::function<void()> m_onCancel;
    std::function<void()> m_onSent;
    Send m_sendFile;
    ScreenshotForwardSelection m_selection;
    QImage m_preview;
    bool m_previewFailed = false;
    ConversationAvatarSource* m_avatars;
    QStackedWidget* m_previewArea;
    ScreenshotPictureView* m_picture;
    ContentUnavailableView* m_unreadable;
    SearchField* m_search;
    QStackedWidget* m_listStack;
    QListView* m_list;
    ScreenshotForwardRows* m_rows;
    QLabel* m_empty;
    QLabel* m_failure;
    QStackedWidget* m_statusStack;
    QLabel* m_status;
    Spinner* m_progressSpinner;
    QLabel* m_progress;
    QPushButton* m_cancel;
    QPushButton* m_send;
};

} // namespace tessarin
