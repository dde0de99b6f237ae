#pragma once

#include "Tessarin/Chat/Conversation/ChatComposerHandover.h"
#include "Tessarin/Chat/Conversation/ChatDropDelegate.h"
#include "Tessarin/Chat/Conversation/ChatViewState.h"
#include "Tessarin/Chat/Conversation/GroupNoticeLines.h"
#include "Tessarin/Chat/Conversation/HistoryPaging.h"
#include "Tessarin/Chat/Conversation/TimelinePresentation.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QLabel;
class QMessageBox;
class QMimeData;
class QPushButton;
class QTimer;

namespace tessarin {

class AppModel;
class AppPreferences;
class ChatHeaderBar;
class ChatInfoSidebar;
class ChatMessageRow;
class ChatRowContext;
class ChatViewport;
class MessageWindowPlace;
class Composer;
class ConnectionNotice;
class ConversationServices;
class DraftSaveQueue;
class MacMessageSelection;
class MacSelectionToolbar;
class MentionPicker;
class MessageReadAloud;
class MessageRowStateStore;
class NewGroupSheet;
class PastedImageWriter;
class ConversationTimeline;
struct ConversationTimelineNode;
class QuoteBlock;
class ScreenshotCaptureController;
class ScreenshotPinnedImageWindow;
class ScreenshotResultPresenter;
class ScreenshotSettingsView;
class ScrollingCaptureSessions;
class VoiceRecorder;
struct SectionActivity;

// The page of one open conversation: header, safety-number warning, timeline, back-to-latest
// button, quote, mention picker and composer (or the selection toolbar), with the information
// panel, the drop highlight and every confirmation. It shows the model's message window and
// calls the model for every action.
class ChatView : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        AppPreferences* preferences = nullptr;
        const SectionActivity* activity = nullptr; // none: always active
        bool compactWindow = false;
        double textScale = 1.0;
        bool reduceMotion = false;
        std::function<void()> onBack; // the compact layout's back button
        // Runs an action after a delay (the located row's hold); a timer unless a test sets it.
        std::function<void(int milliseconds, QObject* context, std::function<void()> action)> schedule;
        // Asks for files to send and hands over the chosen ones (none when cancelled); a file
        // dialog unless a test sets it.
        std::function<void(QWidget* parent, std::function<void(QList<QUrl>)> done)> pickFiles;
        // Makes the page's voice recorder; the microphone through GStreamer unless a test sets it.
        std::function<VoiceRecorder*(QObject* parent)> makeRecorder;
        // Where pinned screenshots live; none: they cannot be pinned.
        ScreenshotPinnedImageWindow* pinnedScreenshots = nullptr;
        // What keeps long screenshots running; none: they cannot be taken.
        ScrollingCaptureSessions* scrollingCaptures = nullptr;
        // Makes the page's screenshot capture; the X11 desktop unless a test sets it.
        std::function<ScreenshotCaptureController*(QObject* parent)> makeScreenshotCapture;
    };

    ChatView(AppModel* model, ConversationServices* services, ConversationID conversationID, Environment environment,
             QWidget* parent = nullptr);
    ~ChatView() override;

    ConversationID conversationID() const { return m_conversationID; }
    const ChatViewState& state() const { return m_state; }
    bool isActive() const;
    // The chat text size changed while the page is open.
    void setTextScale(double scale);

    // Timeline (entries, presentation, follow-latest, back to latest, paging, locate).
    const QList<std::shared_ptr<const ConversationTimelineNode>>& entries() const;
    TimelinePresentation presentation() const;
    void scrollToLatest(bool animated);
    void backToLatest();
    bool showsBackToLatest() const;
    // The group is known and healthy and the user is not among its members.
    bool isFormerGroupMember() const;
    void handleVisibleRange(int lower, int upper);
    void messagePageLoadingChanged();
    void wheelAgainstEdge(int wheelDelta);
    void handleUserScroll(bool nearBottom);
    bool showsLoadingIndicator() const;
    ChatMessageRow* row(const MessageID& id) const;

    // Composer and sending.
    void editDraft(const QString& text);
    // Gives what is being written to the page that replaces this one; this page leaves the
    // screen and keeps no files to remove.
    std::unique_ptr<ChatComposerHandover> handOver();
    // Takes over a predecessor's composer instead of the stored draft; one for another
    // conversation is dropped.
    void adopt(std::unique_ptr<ChatComposerHandover> handover);
    void send();
    void quote(const MessageRecord& message);
    void cancelQuote();
    bool receiveFiles(const QList<QUrl>& urls);
    void pasteFiles(const QMimeData* data);
    void addImportedFiles(const QList<QUrl>& urls);

    // Voice messages: the composer's voice button and strip, and hold-to-talk.
    VoiceRecorder* recorder() const { return m_recorder; }
    void beginRecording();
    void finishRecording();
    void cancelRecording();
    void voiceShortcutPressed();
    void voiceShortcutReleased();
    void voiceShortcutCancelled();
    QMessageBox* recordingAlert() const;

    // Screenshots: the composer's button and options menu, and the screenshot key.
    ScreenshotCaptureController* screenshotCapture() const { return m_screenshotCapture; }
    // What became of the last capture: its preview, forward sheet or failure alert.
    ScreenshotResultPresenter* screenshotResults() const { return m_screenshotResults; }
    void captureScreenshot(bool hideWindow);
    void screenshotShortcutPressed();
    void showScreenshotSettings();
    ScreenshotSettingsView* screenshotSettings() const;

    // Mentions.
    std::vector<ContactRecord> mentionCandidates() const;
    std::optional<ContactRecord> highlightedMention() const;
    bool mentionPickerVisible() const;
    void mentionMove(int step);
    void mentionSelect();
    void mentionDismiss();
    void insertMention(const ContactRecord& candidate);

    // Selection, deletion.
    MacMessageSelection* selection() const { return m_selection; }
    std::vector<MessageRecord> selectedMessages() const;
    void forwardSelection();
    void copySelection();
    void favoriteSelection();
    void requestBatchDelete();
    void presentSelectionExports();
    void deleteSelectedMessages();
    void requestDelete(const MessageRecord& message);
    void confirmDelete();

    // Header, panel, history.
    void toggleChatInfo();
    void setShowingChatInfo(bool showing);
    void requestClearHistory();
    // The panel's add action: new members for a group, else a new group with the peer.
    void requestAddMembers();
    void clearHistory();
    void acknowledgeSafetyWarning();
    bool showsSafetyWarning() const;

    // Drop and paste.
    bool handleDrop(const QMimeData* data);
    void materializeDroppedImage(ComposerPaste::ImageData image);
    // A dropped picture made a file (none: it gave no file).
    void receivePicture(const std::optional<QUrl>& file);
    void setDropTarget(bool targeted);

    // Window and focus events the page follows.
    void windowBecameKey();
    void windowResignedKey();
    void sheetEnded();
    void setComposerFocused(bool focused);

    // The parts, for the screenshot tour and tests.
    ChatHeaderBar* header() const { return m_header; }
    ConversationTimeline* timeline() const { return m_timeline; }
    Composer* composer() const { return m_composer; }
    ChatViewport* viewport() const { return m_viewport; }
    MacSelectionToolbar* selectionToolbar() const { return m_selectionToolbar; }
    QWidget* safetyWarning() const { return m_safetyWarning; }
    QWidget* readAloudBar() const { return m_readAloudBar; }
    QPushButton* backToLatestButton() const { return m_backToLatest; }
    QWidget* loadingIndicator() const { return m_loadingIndicator; }
    QWidget* quoteBar() const { return m_quoteHolder; }
    MentionPicker* mentionPicker() const { return m_mentionPicker; }
    QWidget* chatInfoPanel() const;
    bool chatInfoInline() const;
    QWidget* drawerDimmer() const { return m_dimmer; }
    QWidget* dropHighlight() const { return m_dropHighlight; }
    ConnectionNotice* connectionNotice() const { return m_connectionNotice; }
    QMessageBox* openConfirmation() const;
    NewGroupSheet* openGroupSheet() const;

signals:
    // A change of anything the page shows (for tests and the tour).
    void rendered();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Layout and rendering (ChatView.cpp).
    void buildLayout();
    void connectModel();
    void render();
    void renderHeader();
    void renderColumn();
    void renderComposer();
    void renderPanel();
    void layoutOverlays();
    QWidget* buildRow(const ChatTimelineEntry& entry, QWidget* previous);

    // Timeline (ChatViewTimeline.cpp).
    void messagesChanged();
    void refreshTimeline();
    void lastMessageChanged();
    void runLocate();
    void setScrollRequest(std::optional<ChatTimelineScrollRequest> request);
    // Home and End of the whole conversation, and the thumb's drag beyond the held window.
    bool navigateByKey(const QKeyEvent* event);
    void showMessageAt(qint64 position);
    void jumpToFraction(double fraction);
    void showWindowPlace();

    // Lifecycle (ChatViewLifecycle.cpp).
    void appear();
    void disappear();
    void runConversationTask();
    void draftChanged(const QString& previous);
    void saveDraft(const QString& text);
    void applyHandover();
    void newMessageArrived();

    // The attachment draft (ChatViewSending.cpp). Pasted or dropped images that leave it unsent
    // are deleted; files on their way out are not.
    void replaceAttachmentDraft(ComposerAttachmentDraft draft);
    int addToAttachmentDraft(const QList<QUrl>& urls);
    void filesCopied(const QList<QUrl>& urls);
    void removePastedFiles(const QList<QUrl>& urls, const QList<QUrl>& kept);

    // Voice recording (ChatViewRecording.cpp).
    void renderVoiceState();
    void presentRecordingError();

    // Screenshots (ChatViewScreenshots.cpp).
    void makeScreenshotCapture();

    // Presentations (ChatViewPresentations.cpp).
    void presentSheets();
    void presentGroupSheet();
    void presentConfirmation(const QString& title, const QString& message, const QString& destructive,
                             std::function<void()> onConfirm, std::function<void()> onClose);

    AppModel* m_model;
    QPointer<ConversationServices> m_services;
    ConversationID m_conversationID;
    Environment m_environment;
    ChatViewState m_state;

    ChatViewport* m_viewport;
    QPointer<MessageReadAloud> m_readAloud;
    MacMessageSelection* m_selection;
    MessageRowStateStore* m_rowStates;
    ChatRowContext* m_rowContext;

    size_t m_messageCount = 0;      // of the window the timeline's entries show
    // The visible range asked for a page while one was loading: asked again when it ends.
    bool m_pageWantedWhileLoading = false;
    QSet<UserID> m_noticeUsers;     // everyone the window's group notices name
    GroupNoticeLines m_noticeLines;
    // The senders (and quoted senders) the rows have named, by the name they were drawn with.
    QHash<UserID, QString> m_rowNames;
    quint64 m_rowNamesRevision = 0;
    std::optional<MessageID> m_lastMessageID;
    std::optional<qint64> m_lastEnvID;
    size_t m_presentationHash = 0;
    int m_attachmentsRevision = 0;
    quint64 m_locateGeneration = 0;
    bool m_appeared = false;
    bool m_conversationTaskRan = false;
    std::shared_ptr<DraftSaveQueue> m_draftSaving;
    std::unique_ptr<ChatComposerHandover> m_handover; // applied when the conversation task runs

    QWidget* m_readAloudBar;
    ChatHeaderBar* m_header;
    ConnectionNotice* m_connectionNotice = nullptr;
    QWidget* m_mainRow;
    QWidget* m_column;
    QWidget* m_safetyWarning;
    QLabel* m_safetyText;
    ConversationTimeline* m_timeline = nullptr;
    QWidget* m_loadingIndicator;
    QPushButton* m_backToLatest;
    QWidget* m_quoteHolder;
    QuoteBlock* m_quoteBlock = nullptr;
    MentionPicker* m_mentionPicker;
    Composer* m_composer = nullptr;
    MessageWindowPlace* m_windowPlace = nullptr;
    MacSelectionToolbar* m_selectionToolbar;
    QWidget* m_inlinePanelHolder;
    ChatInfoSidebar* m_sidebar = nullptr;
    QWidget* m_dimmer;
    QWidget* m_dropHighlight;
    // What the drag that entered offers does not change while it moves.
    bool m_dragAcceptable = false;
    // Dropped pictures being made files; leaving the page cancels them.
    PastedImageWriter* m_droppedImages;
    // Files a chip's 剪切 or 复制 put on the clipboard: a pasted picture among them keeps its file
    // when its chip goes, so that it can be pasted back or elsewhere (the next start sweeps it).
    QList<QUrl> m_copiedFiles;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QDialog> m_safetySheet;
    QPointer<NewGroupSheet> m_groupSheet;
    bool m_pickingFiles = false;
    VoiceRecorder* m_recorder = nullptr;
    QPointer<QMessageBox> m_recordingAlert;
    ScreenshotCaptureController* m_screenshotCapture = nullptr;
    ScreenshotResultPresenter* m_screenshotResults = nullptr;
    QPointer<ScreenshotSettingsView> m_screenshotSettings;
};

} // namespace tessarin
