/*
 * Builds the page of one conversation and keeps its widgets in step with the model, the services
 * and the page state. The constructor creates the controllers, lays out the widgets once and
 * connects everything; from then on user actions go to a controller or change m_page.state, and
 * render() writes the result into the widgets. Model signals take one of three ways: new messages
 * through messagesChanged(), page changes to render(), row changes to the timeline controller.
 * Show, hide and window activation are passed to m_presence. Overlays stand outside the layouts
 * and are placed by layoutOverlays() after a render or a resize.
 */
#include "Tessarin/Chat/Conversation/ChatView.h"

#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Preferences/FileDialogFolder.h"
#include "Tessarin/Chat/Composer/MentionPicker.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Chat/Conversation/ChatComposerController.h"
#include "Tessarin/Chat/Conversation/ChatDrawerDimmer.h"
#include "Tessarin/Chat/Conversation/ChatDropDelegate.h"
#include "Tessarin/Chat/Conversation/ChatDropHighlight.h"
#include "Tessarin/Chat/Conversation/ChatHeaderBar.h"
#include "Tessarin/Chat/Conversation/ChatMessageRow.h"
#include "Tessarin/Chat/Conversation/ChatPresence.h"
#include "Tessarin/Chat/Conversation/ChatPresentations.h"
#include "Tessarin/Chat/Conversation/ChatRecordingController.h"
#include "Tessarin/Chat/Conversation/ChatScreenshots.h"
#include "Tessarin/Chat/Conversation/ChatSelectionActions.h"
#include "Tessarin/Chat/Conversation/ChatTimelineController.h"
#include "Tessarin/Chat/Conversation/ChatViewport.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/HeaderStatus.h"
#include "Tessarin/Chat/Conversation/PageLoadingCapsule.h"
#include "Tessarin/Chat/Conversation/SafetyNumberWarning.h"
#include "Tessarin/Chat/Conversation/SenderName.h"
#include "Tessarin/Chat/ReadAloud/MessageReadAloud.h"
#include "Tessarin/Chat/ReadAloud/ReadAloudBar.h"
#include "Tessarin/Chat/ReadAloud/ReadAloudTexts.h"
#include "Tessarin/Chat/Reminders/MessageReminders.h"
#include "Tessarin/Chat/Selection/MacMessageSelection.h"
#include "Tessarin/Chat/Selection/MacSelectionToolbar.h"
#include "Tessarin/Chat/Sidebar/ChatInfoSidebar.h"
#include "Tessarin/Chat/Timeline/QuoteBlock.h"
#include "Tessarin/Design/AppearanceFollower.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Chat/List/ConnectionNotice.h"
#include "Tessarin/Voice/VoiceRecorder.h"
#include "TessarinCore/Text/IsolatedText.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <limits>

namespace tessarin {

namespace {

// A line one pixel thick: Qt::Horizontal fixes the height, Qt::Vertical the width, and the layout
// stretches the other side. It is made without a parent and gets one from the layout it is added
// to.
QWidget* pageDivider(QWidget* owner, Qt::Orientation orientation)
{
    auto* line = new QWidget;
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    // The colour is set on the palette's Window role, which a plain child widget paints only with
    // this switched on.
    line->setAutoFillBackground(true);
    setTokenColor(line, QPalette::Window, DesignTokens::primaryLabel(), owner, 0.08);
    return line;
}

} // namespace

// The order of creation matters, as later controllers are handed earlier ones: m_presentations
// needs m_composing, m_selectionActions needs m_presentations, and m_presence needs m_composing
// and m_recording. The environment is moved into m_page, so from here on it is read through
// m_page.environment.
ChatView::ChatView(AppModel* model, ConversationServices* services, ConversationID conversationID,
                   Environment environment, QWidget* parent)
    : QWidget(parent), m_page(this, model, services, conversationID, std::move(environment)),
      m_viewport(new ChatViewport(this)), m_selection(new MacMessageSelection(this))
{
    setAcceptDrops(true);
    // Gives whoever holds m_page a way to have the whole page drawn again without knowing
    // ChatView.
    m_page.render = [this] { render(); };
    ChatViewEnvironment& given = m_page.environment;
    // A default goes in only where the caller left the function empty, so a picker or scheduler
    // handed in with the environment stays in use.
    if (!given.pickFiles)
        given.pickFiles = [](QWidget* parent, std::function<void(QList<QUrl>)> done) {
            auto* dialog = new QFileDialog(parent);
            FileDialogFolder::follow(dialog);
            dialog->setFileMode(QFileDialog::ExistingFiles);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // finished comes for a cancelled dialog as well, so done is called either way, with an
            // empty list on cancel. The dialog is its own context object: the connection ends when
            // it deletes itself on closing.
            QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
                done(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>());
            });
            dialog->open();
        };
    if (!given.schedule)
        given.schedule = [](int ms, QObject* context, std::function<void()> action) {
            // With a context object the timer drops the action if that object is destroyed before
            // the time is up.
            QTimer::singleShot(ms, context, std::move(action));
        };
    // Null without services, so each use of it on this page tests it first.
    m_readAloud = services ? services->readAloud() : nullptr;
    // Made ahead of the controllers that take it; it has no place on the page until buildLayout()
    // adds it to the column.
    m_composer = new Composer(m_viewport, given.preferences, given.activity);
    m_timelineControl = new ChatTimelineController(m_page, m_selection, this);
    m_composing = new ChatComposerController(m_page, m_composer, this);
    m_recording = new ChatRecordingController(m_page, m_composer, this);
    m_screenshots = new ChatScreenshots(m_page, this);
    m_presentations = new ChatPresentations(m_page, m_composing, this);
    m_selectionActions = new ChatSelectionActions(m_page, m_selection, m_presentations, this);
    m_presence = new ChatPresence(m_page, m_composing, m_recording, m_readAloud, this);
    // Rows get their settings and callbacks through this one context. textScale is a copy of the
    // environment's value, which setTextScale() has to keep equal.
    ChatRowContext* rows = m_timelineControl->rowContext();
    rows->preferences = given.preferences;
    rows->thumbnails = given.thumbnails;
    rows->avatarStore = given.avatarStore;
    rows->textScale = given.textScale;
    rows->compactWindow = given.compactWindow;
    rows->onQuote = [this](const MessageRecord& message) { m_composing->quote(message); };
    rows->onDelete = [this](const MessageRecord& message) { m_selectionActions->requestDelete(message); };
    rows->onRemind = [this](const MessageRecord& message) { presentMessageReminder(this, m_page.model, message); };
    // Without a reader onReadAloud stays empty. The texts are built from the model's messages and
    // attachments at the time of the call, not from those present now.
    if (m_readAloud)
        rows->onReadAloud = [this](const MessageRecord& message) {
            if (m_readAloud)
                m_readAloud->start(readAloudTexts(message, m_page.model->messages(), m_page.model->attachments()),
                                   message.convID);
        };
    // The layout comes first because connectActions() connects the header, the selection toolbar
    // and the timeline, and messagesChanged() ends in render(), which touches nearly every widget
    // made there.
    buildLayout();
    connectActions();
    // A change in the recorder runs only the recording controller's render, not the one for the
    // whole page.
    connect(m_recording->recorder(), &VoiceRecorder::changed, m_recording, &ChatRecordingController::render);
    connectModel();
    messagesChanged();
    render();
}

// The controllers are children of this page and are destroyed only by the base class destructor,
// so they can still be called here. The hide event can't do this work at that point: once this
// body has ended, virtual calls no longer reach ChatView::hideEvent().
ChatView::~ChatView()
{
    m_presence->hidden();
    m_composing->replaceAttachmentDraft({});
}

void ChatView::setTextScale(double scale)
{
    // An unchanged scale returns early, as the refresh below builds the rows again.
    if (scale == m_page.environment.textScale)
        return;
    // The scale is held by the environment, the row context and the editor. All of them are set
    // before the refresh, since the rows are built from the context's value.
    m_page.environment.textScale = scale;
    m_timelineControl->rowContext()->textScale = scale;
    m_composer->editor()->setTextScale(scale);
    m_timelineControl->refresh(); // the scale is part of the rows' revision: they are built again
}

ConversationTimeline* ChatView::timeline() const { return m_timelineControl->timeline(); }

QWidget* ChatView::safetyWarning() const { return m_safetyWarning; }

ChatMessageRow* ChatView::row(const MessageID& id) const { return m_timelineControl->row(id); }

std::unique_ptr<ChatComposerHandover> ChatView::handOver()
{
    // Leaving first: the successor makes the conversation the visible one, and this page's
    // later destruction must not take that back.
    m_presence->hidden();
    return m_composing->handOver();
}

void ChatView::adopt(std::unique_ptr<ChatComposerHandover> handover)
{
    m_composing->adopt(std::move(handover), m_presence->conversationTaskRan());
}

// From top to bottom the page holds the read-aloud bar, the header, in a compact window the
// connection notice, a divider and the main row. The main row has the chat column on the left and
// the inline panel holder on the right. Visibility is mostly left to the render methods; what is
// hidden here would otherwise show before its first render.
void ChatView::buildLayout()
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_readAloudBar = new ReadAloudBar(this, [this] {
        if (m_readAloud)
            m_readAloud->stop();
    });
    m_readAloudBar->hide();
    page->addWidget(m_readAloudBar);
    m_header = new ChatHeaderBar;
    page->addWidget(m_header);
    if (m_page.environment.compactWindow) {
        m_connectionNotice = new ConnectionNotice(m_page.model, true, true);
        page->addWidget(m_connectionNotice);
    }
    page->addWidget(pageDivider(this, Qt::Horizontal));

    m_mainRow = new QWidget;
    auto* main = new QHBoxLayout(m_mainRow);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    m_column = new QWidget;
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_safetyWarning = new SafetyNumberWarning;
    connect(m_safetyWarning, &SafetyNumberWarning::checkRequested, this, [this] {
        // Only the flag is set; render() ends with presentSheets(), which is where sheets are
        // brought up.
        m_page.state.showingSafetyNumber = true;
        render();
    });
    connect(m_safetyWarning, &SafetyNumberWarning::acknowledged, m_presentations,
            &ChatPresentations::acknowledgeSafetyWarning);
    column->addWidget(m_safetyWarning);

    ConversationTimeline* timeline = m_timelineControl->timeline();
    // eventFilter() uses the viewport's resize to place the loading capsule and its wheel events
    // to notice scrolling against an edge.
    timeline->viewport()->installEventFilter(this);
    // The only stretch in the column, so the timeline takes the height that the bars and the
    // composer leave.
    column->addWidget(timeline, 1);

    // On the list's viewport: a widget over it keeps the list from moving its pixels as it scrolls.
    m_loadingIndicator = new PageLoadingCapsule(timeline->viewport());
    m_loadingIndicator->setAccessibleName(tr("正在加载聊天记录"));
    m_loadingIndicator->hide();

    m_backToLatest = new QPushButton(tr("回到最新消息"));
    m_backToLatest->setObjectName(QStringLiteral("backToLatest"));
    m_backToLatest->setFlat(true);
    setTokenIcon(m_backToLatest, AppIcon::arrowDown, AppIconVariant::outline, 15, DesignTokens::mutedBlue());
    m_backToLatest->setFont(Typography::systemFont(12));
    m_backToLatest->setCursor(Qt::PointingHandCursor);
    // Written again on a switch of appearance, as its icon is: the page stays open across one.
    followAppearance(m_backToLatest, this, [this](Appearance) {
        m_backToLatest->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 8px; color: %1; }")
                                          .arg(DesignTokens::mutedBlue().in(this).name()));
    });
    connect(m_backToLatest, &QPushButton::clicked, m_timelineControl, &ChatTimelineController::backToLatest);
    column->addWidget(m_backToLatest, 0, Qt::AlignHCenter);

    m_quoteHolder = new QWidget;
    auto* quoteLayout = new QVBoxLayout(m_quoteHolder);
    quoteLayout->setContentsMargins(6, 6, 6, 6);
    column->addWidget(m_quoteHolder);

    m_mentionPicker = new MentionPicker(m_page.environment.avatarStore);
    m_mentionPicker->onSelect = [this](const ContactRecord& candidate) { m_composing->insertMention(candidate); };
    auto* pickerHolder = new QWidget;
    auto* pickerLayout = new QHBoxLayout(pickerHolder);
    pickerLayout->setContentsMargins(12, 0, 12, 0);
    pickerLayout->addWidget(m_mentionPicker, 0, Qt::AlignLeft);
    // renderColumn() reads the wrapper back from this property and shows or hides it, and the
    // picker with it. It is stored as a QObject*, hence the cast there.
    m_mentionPicker->setProperty("holder", QVariant::fromValue<QObject*>(pickerHolder));
    column->addWidget(pickerHolder);

    m_composer->editor()->setTextScale(m_page.environment.textScale);
    // Lets eventFilter() see key presses before the editor does.
    m_composer->editor()->installEventFilter(this);
    m_selectionToolbar = new MacSelectionToolbar;
    // Composer and selection toolbar both stay in the column; renderColumn() shows one of them at
    // a time.
    column->addWidget(m_composer);
    column->addWidget(m_selectionToolbar);
    main->addWidget(m_column, 1);

    m_inlinePanelHolder = new QWidget;
    auto* inlinePanel = new QHBoxLayout(m_inlinePanelHolder);
    inlinePanel->setContentsMargins(0, 0, 0, 0);
    inlinePanel->setSpacing(0);
    // The divider is the holder's first item, so the sidebar that renderPanel() adds later lands
    // to the right of it, and hiding the holder hides both.
    inlinePanel->addWidget(pageDivider(this, Qt::Vertical));
    main->addWidget(m_inlinePanelHolder);
    m_inlinePanelHolder->hide();
    page->addWidget(m_mainRow, 1);
    // The dimmer and a sidebar shown as a drawer have no layout to follow, so they are placed
    // again when this row is resized.
    m_mainRow->installEventFilter(this);

    // A child of the main row rather than an item in its layout, so it can cover the column. Its
    // callback closes the information panel.
    m_dimmer = new ChatDrawerDimmer([this] { setShowingChatInfo(false); }, m_mainRow);
    m_dimmer->hide();
    m_dropHighlight = new ChatDropHighlight(this);
    m_dropHighlight->hide();
}

// Runs once, after buildLayout(). The composer and the toolbar get their actions as a set of
// functions, while the header, the selection and the viewport are connected by signals.
void ChatView::connectActions()
{
    Composer::Actions actions;
    ChatComposerController* composing = m_composing;
    actions.onSend = [composing] { composing->send(); };
    actions.onTextChanged = [composing](const QString& text) { composing->editDraft(text); };
    actions.onFocusChanged = [this](bool focused) { m_presence->setComposerFocused(focused); };
    actions.onPickFile = [this] {
        m_page.state.showingFileImporter = true;
        render();
    };
    actions.onReceiveFiles = [composing](const QList<QUrl>& urls) { return composing->receiveFiles(urls); };
    actions.onPasteFiles = [composing] { composing->pasteFiles(QGuiApplication::clipboard()->mimeData()); };
    actions.onFilesCopied = [composing](const QList<QUrl>& urls) { composing->filesCopied(urls); };
    // renderComposer() writes state.attachmentDraft back into the composer, so the new draft is
    // handed over before render() runs.
    actions.onAttachmentsChanged = [this](const ComposerAttachmentDraft& draft) {
        m_composing->replaceAttachmentDraft(draft);
        render();
    };
    actions.onMentionMove = [composing](int step) { composing->mentionMove(step); };
    actions.onMentionSelect = [composing] { composing->mentionSelect(); };
    actions.onMentionDismiss = [composing] { composing->mentionDismiss(); };
    actions.onInputActivity = [this](bool typing) {
        if (m_page.services)
            m_page.services->composerTextChanged(typing, m_page.conversationID);
    };
    ChatRecordingController* recording = m_recording;
    actions.onStartRecording = [recording] { recording->beginRecording(); };
    actions.onSendRecording = [recording] { recording->finishRecording(); };
    actions.onCancelRecording = [recording] { recording->cancelRecording(); };
    ChatScreenshots* screenshots = m_screenshots;
    actions.onScreenshot = [screenshots] { screenshots->captureAsPreferred(); };
    actions.onHiddenScreenshot = [screenshots] { screenshots->captureScreenshot(true); };
    actions.onScreenshotSettings = [screenshots] { screenshots->showSettings(); };
    m_composer->setActions(std::move(actions));

    MacSelectionToolbar::Actions toolbar;
    ChatSelectionActions* selected = m_selectionActions;
    // onForward and onFavorite stay empty when there are no services or the services lack the
    // feature. This is asked once, while the page is built; a later change of the services doesn't
    // alter the toolbar's actions.
    if (m_page.services && m_page.services->hasForwarding())
        toolbar.onForward = [selected] { selected->forwardSelection(); };
    toolbar.onCopy = [selected] { selected->copySelection(); };
    if (m_page.services && m_page.services->hasFavorites())
        toolbar.onFavorite = [selected] { selected->favoriteSelection(); };
    toolbar.onDelete = [selected] { selected->requestBatchDelete(); };
    toolbar.onMore = [selected] { selected->presentSelectionExports(); };
    m_selectionToolbar->setActions(toolbar);

    connect(m_header, &ChatHeaderBar::cancelSelectionRequested, m_selection, &MacMessageSelection::end);
    connect(m_header, &ChatHeaderBar::backRequested, this, [this] {
        if (m_page.environment.onBack)
            m_page.environment.onBack();
    });
    connect(m_header, &ChatHeaderBar::chatInfoToggled, this, &ChatView::toggleChatInfo);
    connect(m_header, &ChatHeaderBar::historyRequested, this, [this] {
        if (m_page.services)
            m_page.services->showHistoryWindow(m_page.conversationID);
    });
    connect(m_header, &ChatHeaderBar::callRequested, this, [this] {
        // The peer and a running call are looked up again at the press, because the header shows
        // what was true at the last render. Without a peer, without services or during a call the
        // press does nothing.
        const AppModel* model = m_page.model;
        const auto peer = callPeer(model->conversations(), m_page.conversationID,
                                   model->isSelfConversation(m_page.conversationID));
        if (peer && m_page.services && !m_page.services->isCallInProgress())
            m_page.services->startCall(*peer);
    });
    connect(m_selection, &MacMessageSelection::changed, this, [this] {
        // Selecting lifts the limit of 552 on a row's width, and ending the selection puts it
        // back. The render() that follows swaps the composer and the toolbar.
        timeline()->setMaximumRowWidth(m_selection->isActive() ? std::numeric_limits<double>::max() : 552.0);
        render();
    });
    // When a resize moves the viewport across the point where the panel fits beside the chat, this
    // signal leads through render() to renderPanel(), which moves an open panel between its inline
    // and drawer forms.
    connect(m_viewport, &ChatViewport::showsInlineInformationChanged, this, &ChatView::render);
    // The editor takes dropped files itself; the page's highlight stays on while they hover it.
    connect(m_composer->editor(), &MessageEditor::attachmentDragHovering, this, &ChatView::setDropTarget);
}

// A signal belongs in the first list if the header, column, composer or panel shows its data, and
// in the second if the rows do. contactsChanged and groupMembersChanged are in both; Qt calls
// slots in the order of connection, so the page is rendered before the rows are refreshed.
void ChatView::connectModel()
{
    AppModel* model = m_page.model;
    ChatTimelineController* timeline = m_timelineControl;
    connect(model, &AppModel::messagesChanged, this, &ChatView::messagesChanged);
    timeline->connectModel();
    // A braced list in a loop needs elements of one type, so only signals of AppModel with the
    // same signature can join it.
    for (auto signal : {&AppModel::contactsChanged, &AppModel::conversationsChanged, &AppModel::identityChanged,
                        &AppModel::groupMembersChanged, &AppModel::historyAnchorChanged,
                        &AppModel::isLoadingMessagePageChanged, &AppModel::uploadsChanged})
        connect(model, signal, this, &ChatView::render);
    for (auto signal : {&AppModel::contactsChanged, &AppModel::directoryNamesChanged, &AppModel::groupMembersChanged,
                        &AppModel::groupStateChanged, &AppModel::goneAccountsChanged})
        connect(model, signal, timeline, &ChatTimelineController::refresh);
    connect(model, &AppModel::attachmentsChanged, timeline, &ChatTimelineController::attachmentsChanged);
    connect(model, &AppModel::highlightedMessageChanged, timeline, &ChatTimelineController::runLocate);
    if (m_page.services)
        connect(m_page.services, &ConversationServices::changed, this, &ChatView::render);
    if (m_readAloud)
        connect(m_readAloud, &MessageReadAloud::conversationIDChanged, this, &ChatView::render);
    if (m_page.environment.preferences)
        connect(m_page.environment.preferences, &AppPreferences::valuesChanged, timeline, &ChatTimelineController::refresh);
}

// The timeline takes the new messages first and its answer decides whether m_presence is told of
// an arrival. followRecall() runs before render(), because the quote bar drawn there depends on
// whether the quoted message is recalled.
void ChatView::messagesChanged()
{
    const auto& messages = m_page.model->messages();
    if (m_timelineControl->messagesChanged())
        m_presence->newMessageArrived();
    m_composing->followRecall(messages);
    // Nor may reading aloud speak a recalled message.
    if (m_readAloud && m_readAloud->conversationID() == m_page.conversationID) {
        // The set is collected afresh on each change, so withdraw() is handed ids it has had
        // before. With nothing recalled it isn't called at all.
        QSet<MessageID> recalled;
        for (const MessageRecord& message : messages) {
            if (message.recalled)
                recalled.insert(message.msgID);
        }
        if (!recalled.isEmpty())
            m_readAloud->withdraw(recalled);
    }
    render();
}

// Brings every part of the page up to date from the current state, and may run at any time after
// construction; code that changes m_page.state calls it afterwards. The order counts in two
// places: renderPanel() may create or move the sidebar that layoutOverlays() then positions, and
// rendered is emitted only when all the rest is done.
void ChatView::render()
{
    renderHeader();
    renderColumn();
    renderComposer();
    renderPanel();
    m_dropHighlight->setVisible(m_page.state.isDropTarget);
    layoutOverlays();
    m_presentations->presentSheets();
    emit rendered();
}

void ChatView::renderHeader()
{
    ChatHeaderBar::State header;
    header.selectionActive = m_selection->isActive();
    header.selectedCount = int(m_selectionActions->selectedMessages().size());
    header.hasBack = bool(m_page.environment.onBack);
    // While the peer is typing, the notice takes the place of the conversation's title. Without
    // services this is false and the title stays.
    const bool typing = m_page.services && m_page.services->isPeerTyping(m_page.conversationID);
    header.title = typing ? tr("对方正在输入…") : m_page.model->conversationTitle(m_page.conversationID);
    const auto peer = m_page.model->peerContact(m_page.conversationID);
    // A conversation that isn't in the model's list counts as no group.
    const bool isGroup = std::any_of(m_page.model->conversations().cbegin(), m_page.model->conversations().cend(),
                                     [&](const ConversationRecord& c) {
                                         return c.convID == m_page.conversationID && c.kind == ConversationKind::group;
                                     });
    header.status = HeaderStatus::make(peer, m_page.services ? m_page.services->groupIsHealthy() : std::nullopt, isGroup);
    header.showingChatInfo = m_page.state.showingChatInfo;
    header.historyAvailable = m_page.services && m_page.services->hasHistoryWindow();
    // Needs services, calls among them, and a peer found by the same callPeer() lookup that the
    // press handler uses, so the button is offered only where a press can find someone to call. A
    // call in progress is reported separately below.
    header.callAvailable = m_page.services && m_page.services->hasCalls()
                           && callPeer(m_page.model->conversations(), m_page.conversationID,
                                       m_page.model->isSelfConversation(m_page.conversationID))
                                  .has_value();
    header.callInProgress = m_page.services && m_page.services->isCallInProgress();
    m_header->setState(header);
}

void ChatView::renderColumn()
{
    // Reading aloud goes by conversation: while another chat is being read, this page keeps its
    // bar hidden.
    m_readAloudBar->setVisible(m_readAloud && m_readAloud->conversationID() == m_page.conversationID);
    const auto peer = m_page.model->peerContact(m_page.conversationID);
    // Follows the contact record alone: the warning goes away at the first render after
    // identityChangedAt is cleared. Without a peer it is false, so the text below never reads a
    // missing contact.
    const bool warning = peer && peer->identityChangedAt;
    m_safetyWarning->setVisible(warning);
    if (warning)
        m_safetyWarning->setText(tr("⚠️ %1 的安全码已变更。这可能是对方重装了应用，也可能有人在中间冒充。").arg(isolated(peer->displayName())));
    m_loadingIndicator->setVisible(m_timelineControl->showsLoadingIndicator());
    m_backToLatest->setVisible(m_timelineControl->showsBackToLatest());

    if (m_page.state.quoting) {
        // Rebuilt too when the quoted message is recalled while the bar is up.
        const QString key = m_page.state.quoting->msgID.hex() + (m_page.state.quoting->recalled ? QStringLiteral("/recalled") : QString());
        // render() runs often, so the block is kept while its key is the same. For a message whose
        // id is ab12 the key is "ab12", and "ab12/recalled" once it is recalled; the difference
        // builds the block anew with the preview of the recalled message.
        if (!m_quoteBlock || m_quoteBlock->property("quoteKey").toString() != key) {
            delete m_quoteBlock;
            m_quoteBlock = new QuoteBlock(senderName(*m_page.state.quoting, m_page.model->identity(), m_page.model->contacts()),
                                          QuoteBlock::previewText(*m_page.state.quoting), false, false, {},
                                          [this] { m_composing->cancelQuote(); });
            m_quoteBlock->setProperty("quoteKey", key);
            m_quoteHolder->layout()->addWidget(m_quoteBlock);
        }
    } else if (m_quoteBlock) {
        delete m_quoteBlock;
        m_quoteBlock = nullptr;
    }
    m_quoteHolder->setVisible(m_page.state.quoting.has_value());

    const bool picker = m_composing->mentionPickerVisible();
    // Candidates are written only while the picker is up. With nothing highlighted the picker is
    // given no user id.
    if (picker) {
        const auto highlighted = m_composing->highlightedMention();
        m_mentionPicker->setCandidates(m_composing->mentionCandidates(),
                                       highlighted ? std::optional<UserID>(highlighted->userID) : std::nullopt);
    }
    qobject_cast<QWidget*>(m_mentionPicker->property("holder").value<QObject*>())->setVisible(picker);

    // The toolbar stands in the composer's place while messages are selected.
    m_composer->setVisible(!m_selection->isActive());
    m_selectionToolbar->setVisible(m_selection->isActive());
    // A selection may be active with no message chosen: the toolbar is then visible but disabled.
    m_selectionToolbar->setEnabledState(!m_selectionActions->selectedMessages().empty());
}

// Writes the stored draft, attachments and uploads into the composer, so what a controller changes
// in m_page.state appears here. Text typed by the user travels the other way, through
// onTextChanged.
void ChatView::renderComposer()
{
    m_composer->setText(m_page.state.draft);
    m_composer->setAttachments(m_page.state.attachmentDraft);
    m_composer->setUploads(m_page.model->uploads());
    m_composer->setMentionPickerVisible(m_composing->mentionPickerVisible());
    m_recording->render();
    // Focus is only given here, never taken away. A hidden page must not pull the focus to itself,
    // and during a selection the composer is hidden.
    if (m_page.state.composerFocused && isVisible() && !m_selection->isActive())
        m_composer->setFocused(true);
}

QWidget* ChatView::chatInfoPanel() const { return m_sidebar; }

bool ChatView::chatInfoInline() const { return m_viewport->showsInlineInformation(); }

// Creates the sidebar the first time the information is shown and keeps it from then on; closing
// only hides it. An open sidebar is either inline, inside m_inlinePanelHolder beside the chat, or
// a drawer lying over m_mainRow, and its parent widget records which of the two it is.
void ChatView::renderPanel()
{
    if (m_page.state.showingChatInfo && !m_sidebar) {
        // Stays empty if there is no history window when the sidebar is created; it isn't asked
        // again later.
        std::function<void()> find;
        if (m_page.services && m_page.services->hasHistoryWindow())
            find = [this] { m_page.services->showHistoryWindow(m_page.conversationID); };
        m_sidebar = new ChatInfoSidebar(m_page.model, m_page.environment.avatarStore, m_page.conversationID, find, [this] { m_presentations->requestAddMembers(); },
                                        [this] { m_presentations->requestClearHistory(); });
    }
    // Not opened so far: the holder and the dimmer are still hidden from buildLayout().
    if (!m_sidebar)
        return;
    const bool inlinePanel = m_page.state.showingChatInfo && chatInfoInline();
    const bool drawer = m_page.state.showingChatInfo && !chatInfoInline();
    // Adding it to the layout also changes its parent. The test on the parent keeps later renders
    // from adding it again.
    if (inlinePanel && m_sidebar->parentWidget() != m_inlinePanelHolder)
        m_inlinePanelHolder->layout()->addWidget(m_sidebar);
    if (drawer && m_sidebar->parentWidget() != m_mainRow) {
        // Taken out of the layout first, so that the holder no longer sizes it and
        // layoutOverlays() can.
        m_inlinePanelHolder->layout()->removeWidget(m_sidebar);
        m_sidebar->setParent(m_mainRow);
    }
    m_inlinePanelHolder->setVisible(inlinePanel);
    m_dimmer->setVisible(drawer);
    // Comes after the parent is set, for two reasons: setParent() hides a widget, and one shown
    // without a parent would open as a window of its own. While the information is showing, one of
    // the two cases above has given it a parent.
    m_sidebar->setVisible(m_page.state.showingChatInfo);
    if (drawer) {
        // The order puts the sidebar on top; raised the other way round, the dimmer would cover
        // it.
        m_dimmer->raise();
        m_sidebar->raise();
    }
}

// Places what no layout manages. It has to run after a resize of the page, the main row or the
// list's viewport, and after renders that change what is shown.
void ChatView::layoutOverlays()
{
    m_dimmer->setGeometry(m_mainRow->rect());
    // Only as a drawer; inline, the holder's layout places it. It sits at the right edge: in a row
    // 900 wide, a sidebar of 300 starts at 600.
    if (m_sidebar && m_sidebar->parentWidget() == m_mainRow)
        m_sidebar->setGeometry(m_mainRow->width() - m_sidebar->width(), 0, m_sidebar->width(), m_mainRow->height());
    // Six pixels in on each side: a page of 800 by 600 gets a highlight of 788 by 588 at (6, 6).
    m_dropHighlight->setGeometry(rect().adjusted(6, 6, -6, -6));
    m_dropHighlight->raise();
    const QSize indicator = m_loadingIndicator->sizeHint();
    // Centred near the top of the viewport: with a width of 600 and a capsule of 120 it starts at
    // 240.
    m_loadingIndicator->setGeometry((timeline()->viewport()->width() - indicator.width()) / 2, 6, indicator.width(),
                                    indicator.height());
}

void ChatView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Goes first, since it may switch the panel between inline and drawer, and the overlays are
    // placed according to that form.
    m_viewport->update(width(), height());
    layoutOverlays();
}

// Watches four objects: the main row, the list's viewport, the composer's editor and, once shown,
// the window. Only a key press that navigateByKey() takes from an empty editor is consumed;
// resizes, wheel turns and activation are noted and still reach their target.
bool ChatView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_mainRow || watched == timeline()->viewport()) && event->type() == QEvent::Resize)
        layoutOverlays();
    // An empty composer has nothing for these keys to move in: they move through the chat.
    if (m_composer && watched == m_composer->editor() && event->type() == QEvent::KeyPress && m_composer->editor()->text().isEmpty()
        && m_timelineControl->navigateByKey(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == timeline()->viewport() && event->type() == QEvent::Wheel)
        m_timelineControl->wheelAgainstEdge(static_cast<QWheelEvent*>(event)->angleDelta().y());
    // The filter on the window is installed by showEvent(), and only where this page isn't the
    // window itself.
    if (watched == window() && watched != this) {
        if (event->type() == QEvent::WindowActivate)
            m_presence->windowBecameKey();
        else if (event->type() == QEvent::WindowDeactivate)
            m_presence->windowResignedKey();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatView::paintEvent(QPaintEvent*)
{
    // The colour is looked up on each paint, so the background follows a switch of appearance.
    QPainter p(this);
    p.fillRect(rect(), DesignTokens::chatBackground().in(this));
}

void ChatView::toggleChatInfo() { setShowingChatInfo(!m_page.state.showingChatInfo); }

// Shared by the header's button and the dimmer. Setting the present value again does nothing,
// which spares a full render.
void ChatView::setShowingChatInfo(bool showing)
{
    if (m_page.state.showingChatInfo == showing)
        return;
    m_page.state.showingChatInfo = showing;
    render();
}

void ChatView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. They don't count as opening the page.
    if (event->spontaneous())
        return;
    // Done here because the page may have been put into a window only after it was built.
    // Repeating it on each show is harmless: Qt keeps one installation of a filter per object and
    // merely moves it to the front.
    if (window() != this)
        window()->installEventFilter(this);
    m_presence->shown();
}

void ChatView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The counterpart of showEvent(): minimising the window doesn't count as leaving the
    // conversation.
    if (!event->spontaneous())
        m_presence->hidden();
}

void ChatView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A switch of appearance: the rows built in the old one are built again.
    if (event->type() == QEvent::PaletteChange && m_timelineControl)
        m_timelineControl->refresh();
}

void ChatView::keyPressEvent(QKeyEvent* event)
{
    // Keys that reach the page itself, not the editor, may move through the chat; the rest go the
    // usual way to the parent.
    if (!m_timelineControl->navigateByKey(event))
        QWidget::keyPressEvent(event);
}

// Called for drags over the page and, through attachmentDragHovering, over the editor. Repeated
// reports of the same value end here instead of rendering the page each time.
void ChatView::setDropTarget(bool targeted)
{
    if (m_page.state.isDropTarget == targeted)
        return;
    m_page.state.isDropTarget = targeted;
    render();
}

void ChatView::dragEnterEvent(QDragEnterEvent* event)
{
    // The verdict is kept for the whole drag, so the move events that follow needn't look at the
    // data again.
    m_dragAcceptable = ChatDropDelegate::accepts(event->mimeData());
    setDropTarget(m_dragAcceptable);
    if (m_dragAcceptable)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ChatView::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_dragAcceptable)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ChatView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dragAcceptable = false;
    setDropTarget(false);
    event->accept();
}

void ChatView::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the flag and the highlight are reset here, before
    // the data is looked at. That is why the next test asks accepts() again instead of reading
    // m_dragAcceptable.
    m_dragAcceptable = false;
    setDropTarget(false);
    if (!ChatDropDelegate::accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    // The proposed action is accepted only if the composer controller reports that it took the
    // data.
    if (m_composing->handleDrop(event->mimeData()))
        event->acceptProposedAction();
}

} // namespace tessarin
