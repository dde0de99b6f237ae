#pragma once

#include "Tessarin/Chat/Conversation/ChatComposerHandover.h"
#include "Tessarin/Chat/Conversation/ChatPageContext.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QPushButton;

namespace tessarin {

class ChatComposerController;
class ChatHeaderBar;
class ChatInfoSidebar;
class ChatMessageRow;
class ChatPresence;
class ChatPresentations;
class ChatRecordingController;
class ChatScreenshots;
class ChatSelectionActions;
class ChatTimelineController;
class ChatViewport;
class Composer;
class ConnectionNotice;
class ConversationTimeline;
class MacMessageSelection;
class MacSelectionToolbar;
class MentionPicker;
class MessageReadAloud;
class QuoteBlock;
class SafetyNumberWarning;

// The page of one open conversation: header, safety-number warning, timeline, back-to-latest
// button, quote, mention picker and composer (or the selection toolbar), with the information
// panel, the drop highlight and every confirmation. It shows the model's message window and
// calls the model for every action, through the parts it is made of.
class ChatView : public QWidget {
    Q_OBJECT
public:
    using Environment = ChatViewEnvironment;

    ChatView(AppModel* model, ConversationServices* services, ConversationID conversationID, Environment environment,
             QWidget* parent = nullptr);
    ~ChatView() override;

    ConversationID conversationID() const { return m_page.conversationID; }
    const ChatViewState& state() const { return m_page.state; }
    bool isActive() const { return m_page.isActive(); }
    // The chat text size changed while the page is open.
    void setTextScale(double scale);

    // Gives what is being written to the page that replaces this one; this page leaves the
    // screen and keeps no files to remove.
    std::unique_ptr<ChatComposerHandover> handOver();
    // Takes over a predecessor's composer instead of the stored draft; one for another
    // conversation is dropped.
    void adopt(std::unique_ptr<ChatComposerHandover> handover);

    void toggleChatInfo();
    void setShowingChatInfo(bool showing);
    void setDropTarget(bool targeted);

    // What the page is made of.
    ChatTimelineController* timelineController() const { return m_timelineControl; }
    ChatComposerController* composerController() const { return m_composing; }
    ChatRecordingController* recording() const { return m_recording; }
    ChatScreenshots* screenshots() const { return m_screenshots; }
    ChatPresentations* presentations() const { return m_presentations; }
    ChatSelectionActions* selectionActions() const { return m_selectionActions; }
    ChatPresence* presence() const { return m_presence; }
    MacMessageSelection* selection() const { return m_selection; }

    // The widgets, for the screenshot tour and tests.
    ChatMessageRow* row(const MessageID& id) const;
    ChatHeaderBar* header() const { return m_header; }
    ConversationTimeline* timeline() const;
    Composer* composer() const { return m_composer; }
    ChatViewport* viewport() const { return m_viewport; }
    MacSelectionToolbar* selectionToolbar() const { return m_selectionToolbar; }
    QWidget* safetyWarning() const;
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
    void buildLayout();
    void connectActions();
    void connectModel();
    void messagesChanged();
    void render();
    void renderHeader();
    void renderColumn();
    void renderComposer();
    void renderPanel();
    void layoutOverlays();

    ChatPageContext m_page;
    ChatViewport* m_viewport;
    QPointer<MessageReadAloud> m_readAloud;
    MacMessageSelection* m_selection;
    Composer* m_composer = nullptr;

    ChatTimelineController* m_timelineControl = nullptr;
    ChatComposerController* m_composing = nullptr;
    ChatRecordingController* m_recording = nullptr;
    ChatScreenshots* m_screenshots = nullptr;
    ChatPresentations* m_presentations = nullptr;
    ChatSelectionActions* m_selectionActions = nullptr;
    ChatPresence* m_presence = nullptr;

    QWidget* m_readAloudBar;
    ChatHeaderBar* m_header;
    ConnectionNotice* m_connectionNotice = nullptr;
    QWidget* m_mainRow;
    QWidget* m_column;
    SafetyNumberWarning* m_safetyWarning;
    QWidget* m_loadingIndicator;
    QPushButton* m_backToLatest;
    QWidget* m_quoteHolder;
    QuoteBlock* m_quoteBlock = nullptr;
    MentionPicker* m_mentionPicker;
    MacSelectionToolbar* m_selectionToolbar;
    QWidget* m_inlinePanelHolder;
    ChatInfoSidebar* m_sidebar = nullptr;
    QWidget* m_dimmer;
    QWidget* m_dropHighlight;
    // What the drag that entered offers does not change while it moves.
    bool m_dragAcceptable = false;
};

} // namespace tessarin
