#include "Tessarin/Chat/Conversation/ChatView.h"

#include "Tessarin/Chat/Bubbles/MessageBubble.h"
#include "Tessarin/Chat/Bubbles/MessageRowStateStore.h"
#include "Tessarin/Chat/Bubbles/TimeSeparator.h"
#include "Tessarin/Chat/Composer/MentionPicker.h"
#include "Tessarin/Chat/Conversation/ChatHeaderBar.h"
#include "Tessarin/Chat/Conversation/ChatMessageRow.h"
#include "Tessarin/Chat/Conversation/ChatViewport.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/ConversationTimeline.h"
#include "Tessarin/Chat/Conversation/HeaderStatus.h"
#include "Tessarin/Chat/Conversation/MentionRules.h"
#include "Tessarin/Chat/Conversation/PageLoadingCapsule.h"
#include "Tessarin/Chat/Conversation/SenderName.h"
#include "Tessarin/Chat/List/ConnectionNotice.h"
#include "Tessarin/Chat/ReadAloud/MessageReadAloud.h"
#include "Tessarin/Chat/ReadAloud/ReadAloudTexts.h"
#include "Tessarin/Chat/Reminders/MessageReminders.h"
#include "Tessarin/Chat/Selection/MacMessageSelection.h"
#include "Tessarin/Chat/Selection/MacSelectionToolbar.h"
#include "Tessarin/Chat/Sidebar/ChatInfoSidebar.h"
#include "Tessarin/Chat/Timeline/QuoteBlock.h"
#include "Tessarin/Contacts/GroupNoticeRow.h"
#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/AppearanceFollower.h"
#include "Tessarin/Design/CachedSectionView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/HoverScrollThumb.h"
#include "Tessarin/Design/IconLabel.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Editor/PastedImageWriter.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MessageWindowPlace.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Preferences/FileDialogFolder.h"
#include "Tessarin/Voice/VoiceRecorder.h"
#include "TessarinCore/Text/IsolatedText.h"
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <limits>

namespace tessarin {

namespace {

QWidget* divider(QWidget* owner, Qt::Orientation orientation)
{
    auto* line = new QWidget;
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    setTokenColor(line, QPalette::Window, DesignTokens::primaryLabel(), owner, 0.08);
    return line;
}

// The dimmed layer under the drawer panel; a click on it closes the panel.
class DrawerDimmer : public QWidget {
public:
    explicit DrawerDimmer(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, int(0.08 * 255))); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The dashed green frame shown while an acceptable drag hovers over the page.
class DropHighlight : public QWidget {
public:
    explicit DropHighlight(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor green = DesignTokens::brandGreen().in(this);
        QColor fill = green;
        fill.setAlphaF(0.06f);
        p.fillRect(rect(), fill);
        QPen pen(green, 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setDashPattern({3, 3}); // 6 points on, 6 off at width 2
        p.setPen(pen);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
};

} // namespace

ChatView::ChatView(AppModel* model, ConversationServices* services, ConversationID conversationID,
                   Environment environment, QWidget* parent)
    : QWidget(parent), m_model(model), m_services(services), m_conversationID(conversationID),
      m_environment(std::move(environment)), m_viewport(new ChatViewport(this)),
      m_selection(new MacMessageSelection(this)), m_rowStates(new MessageRowStateStore(this)),
      m_rowContext(new ChatRowContext(model, services, m_selection, this)),
      m_noticeLines([model](const GroupNotice& notice) { return GroupNoticeRow::line(model, notice); })
{
    setAcceptDrops(true);
    if (!m_environment.pickFiles)
        m_environment.pickFiles = [](QWidget* parent, std::function<void(QList<QUrl>)> done) {
            auto* dialog = new QFileDialog(parent);
            FileDialogFolder::follow(dialog);
            dialog->setFileMode(QFileDialog::ExistingFiles);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
                done(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>());
            });
            dialog->open();
        };
    if (!m_environment.schedule)
        m_environment.schedule = [](int ms, QObject* context, std::function<void()> action) {
            QTimer::singleShot(ms, context, std::move(action));
        };
    m_recorder = m_environment.makeRecorder ? m_environment.makeRecorder(this) : new VoiceRecorder({}, this);
    m_recorder->setAlertParent(this);
    makeScreenshotCapture();
    m_rowContext->preferences = m_environment.preferences;
    m_rowContext->textScale = m_environment.textScale;
    m_rowContext->compactWindow = m_environment.compactWindow;
    m_rowContext->onQuote = [this](const MessageRecord& message) { quote(message); };
    m_rowContext->onDelete = [this](const MessageRecord& message) { requestDelete(message); };
    m_rowContext->onRemind = [this](const MessageRecord& message) { presentMessageReminder(this, m_model, message); };
    m_readAloud = m_services ? m_services->readAloud() : nullptr;
    if (m_readAloud)
        m_rowContext->onReadAloud = [this](const MessageRecord& message) {
            if (m_readAloud)
                m_readAloud->start(readAloudTexts(message, m_model->messages(), m_model->attachments()),
                                   message.convID);
        };
    buildLayout();
    connect(m_recorder, &VoiceRecorder::changed, this, &ChatView::renderVoiceState);
    connectModel();
    messagesChanged();
    render();
}

ChatView::~ChatView()
{
    if (m_appeared)
        disappear();
    replaceAttachmentDraft({});
}

void ChatView::setTextScale(double scale)
{
    if (scale == m_environment.textScale)
        return;
    m_environment.textScale = scale;
    m_rowContext->textScale = scale;
    m_composer->editor()->setTextScale(scale);
    refreshTimeline(); // the scale is part of the rows' revision: they are built again
}

bool ChatView::isActive() const { return !m_environment.activity || m_environment.activity->isActive; }

void ChatView::buildLayout()
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // While this conversation is read aloud: what is happening and how to stop it.
    m_readAloudBar = new QWidget;
    m_readAloudBar->setAutoFillBackground(true);
    setTokenColor(m_readAloudBar, QPalette::Window, DesignTokens::panelBackground(), this);
    auto* bar = new QHBoxLayout(m_readAloudBar);
    bar->setContentsMargins(16, 8, 16, 8);
    auto* reading = new IconLabel(tr("正在朗读"), AppIcon::waveform, AppIconVariant::outline, 15);
    reading->titleLabel()->setFont(Typography::font(Typography::Style::footnote));
    bar->addWidget(reading);
    bar->addStretch(1);
    auto* stop = new QPushButton(tr("停止"));
    stop->setObjectName(QStringLiteral("stopReadingAloud"));
    stop->setFlat(true);
    stop->setCursor(Qt::PointingHandCursor);
    stop->setFont(Typography::font(Typography::Style::footnote, QFont::Medium));
    stop->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px; }"));
    connect(stop, &QPushButton::clicked, this, [this] {
        if (m_readAloud)
            m_readAloud->stop();
    });
    bar->addWidget(stop);
    m_readAloudBar->hide();
    page->addWidget(m_readAloudBar);
    m_header = new ChatHeaderBar;
    page->addWidget(m_header);
    if (m_environment.compactWindow) {
        m_connectionNotice = new ConnectionNotice(m_model, true, true);
        page->addWidget(m_connectionNotice);
    }
    page->addWidget(divider(this, Qt::Horizontal));

    m_mainRow = new QWidget;
    auto* main = new QHBoxLayout(m_mainRow);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    m_column = new QWidget;
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_safetyWarning = new QWidget;
    auto* warning = new QVBoxLayout(m_safetyWarning);
    warning->setContentsMargins(12, 8, 12, 8);
    warning->setSpacing(8);
    m_safetyText = new QLabel;
    m_safetyText->setTextFormat(Qt::PlainText);
    m_safetyText->setWordWrap(true);
    m_safetyText->setAlignment(Qt::AlignCenter);
    warning->addWidget(m_safetyText);
    auto* warningButtons = new QHBoxLayout;
    warningButtons->setSpacing(12);
    warningButtons->addStretch(1);
    auto* check = new QPushButton(tr("核对安全码"));
    auto* acknowledge = new QPushButton(tr("知道了"));
    check->setObjectName(QStringLiteral("checkSafetyNumber"));
    acknowledge->setObjectName(QStringLiteral("acknowledgeSafetyNumber"));
    for (QPushButton* button : {check, acknowledge}) {
        button->setFont(Typography::font(Typography::Style::caption));
        warningButtons->addWidget(button);
    }
    warningButtons->addStretch(1);
    warning->addLayout(warningButtons);
    connect(check, &QPushButton::clicked, this, [this] {
        m_state.showingSafetyNumber = true;
        render();
    });
    connect(acknowledge, &QPushButton::clicked, this, &ChatView::acknowledgeSafetyWarning);
    column->addWidget(m_safetyWarning);

    m_timeline = new ConversationTimeline;
    m_timeline->setRowBuilder(
        [this](const ChatTimelineEntry& entry, QWidget* previous) { return buildRow(entry, previous); });
    connect(m_timeline, &ConversationTimeline::userScrolled, this, &ChatView::handleUserScroll);
    connect(m_timeline, &ConversationTimeline::visibleRangeChanged, this, &ChatView::handleVisibleRange);
    m_timeline->viewport()->installEventFilter(this);
    if (HoverScrollThumb* thumb = m_timeline->hoverThumb())
        thumb->setOnJump([this](double fraction) { jumpToFraction(fraction); });
    column->addWidget(m_timeline, 1);

    // On the list's viewport: a widget over it keeps the list from moving its pixels as it scrolls.
    m_loadingIndicator = new PageLoadingCapsule(m_timeline->viewport());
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
    connect(m_backToLatest, &QPushButton::clicked, this, &ChatView::backToLatest);
    column->addWidget(m_backToLatest, 0, Qt::AlignHCenter);

    m_quoteHolder = new QWidget;
    auto* quoteLayout = new QVBoxLayout(m_quoteHolder);
    quoteLayout->setContentsMargins(6, 6, 6, 6);
    column->addWidget(m_quoteHolder);

    m_mentionPicker = new MentionPicker;
    m_mentionPicker->onSelect = [this](const ContactRecord& candidate) { insertMention(candidate); };
    auto* pickerHolder = new QWidget;
    auto* pickerLayout = new QHBoxLayout(pickerHolder);
    pickerLayout->setContentsMargins(12, 0, 12, 0);
    pickerLayout->addWidget(m_mentionPicker, 0, Qt::AlignLeft);
    m_mentionPicker->setProperty("holder", QVariant::fromValue<QObject*>(pickerHolder));
    column->addWidget(pickerHolder);

    m_composer = new Composer(m_viewport, m_environment.preferences, m_environment.activity);
    m_composer->editor()->setTextScale(m_environment.textScale);
    m_composer->editor()->installEventFilter(this);
    m_selectionToolbar = new MacSelectionToolbar;
    column->addWidget(m_composer);
    column->addWidget(m_selectionToolbar);
    main->addWidget(m_column, 1);

    m_inlinePanelHolder = new QWidget;
    auto* inlinePanel = new QHBoxLayout(m_inlinePanelHolder);
    inlinePanel->setContentsMargins(0, 0, 0, 0);
    inlinePanel->setSpacing(0);
    inlinePanel->addWidget(divider(this, Qt::Vertical));
    main->addWidget(m_inlinePanelHolder);
    m_inlinePanelHolder->hide();
    page->addWidget(m_mainRow, 1);
    m_mainRow->installEventFilter(this);

    m_dimmer = new DrawerDimmer([this] { setShowingChatInfo(false); }, m_mainRow);
    m_dimmer->hide();
    m_dropHighlight = new DropHighlight(this);
    m_droppedImages = new PastedImageWriter(this);
    m_dropHighlight->hide();

    Composer::Actions actions;
    actions.onSend = [this] { send(); };
    actions.onTextChanged = [this](const QString& text) { editDraft(text); };
    actions.onFocusChanged = [this](bool focused) { setComposerFocused(focused); };
    actions.onPickFile = [this] {
        m_state.showingFileImporter = true;
        render();
    };
    actions.onReceiveFiles = [this](const QList<QUrl>& urls) { return receiveFiles(urls); };
    actions.onPasteFiles = [this] { pasteFiles(QGuiApplication::clipboard()->mimeData()); };
    actions.onFilesCopied = [this](const QList<QUrl>& urls) { filesCopied(urls); };
    actions.onAttachmentsChanged = [this](const ComposerAttachmentDraft& draft) {
        replaceAttachmentDraft(draft);
        render();
    };
    actions.onMentionMove = [this](int step) { mentionMove(step); };
    actions.onMentionSelect = [this] { mentionSelect(); };
    actions.onMentionDismiss = [this] { mentionDismiss(); };
    actions.onInputActivity = [this](bool typing) {
        if (m_services)
            m_services->composerTextChanged(typing, m_conversationID);
    };
    actions.onStartRecording = [this] { beginRecording(); };
    actions.onSendRecording = [this] { finishRecording(); };
    actions.onCancelRecording = [this] { cancelRecording(); };
    actions.onScreenshot = [this] {
        captureScreenshot(m_environment.preferences && m_environment.preferences->values().hideScreenshotWindow);
    };
    actions.onHiddenScreenshot = [this] { captureScreenshot(true); };
    actions.onScreenshotSettings = [this] { showScreenshotSettings(); };
    m_composer->setActions(std::move(actions));

    MacSelectionToolbar::Actions toolbar;
    if (m_services && m_services->hasForwarding())
        toolbar.onForward = [this] { forwardSelection(); };
    toolbar.onCopy = [this] { copySelection(); };
    if (m_services && m_services->hasFavorites())
        toolbar.onFavorite = [this] { favoriteSelection(); };
    toolbar.onDelete = [this] { requestBatchDelete(); };
    toolbar.onMore = [this] { presentSelectionExports(); };
    m_selectionToolbar->setActions(toolbar);

    connect(m_header, &ChatHeaderBar::cancelSelectionRequested, m_selection, &MacMessageSelection::end);
    connect(m_header, &ChatHeaderBar::backRequested, this, [this] {
        if (m_environment.onBack)
            m_environment.onBack();
    });
    connect(m_header, &ChatHeaderBar::chatInfoToggled, this, &ChatView::toggleChatInfo);
    connect(m_header, &ChatHeaderBar::historyRequested, this, [this] {
        if (m_services)
            m_services->showHistoryWindow(m_conversationID);
    });
    connect(m_header, &ChatHeaderBar::callRequested, this, [this] {
        const auto peer = callPeer(m_model->conversations(), m_conversationID, m_model->isSelfConversation(m_conversationID));
        if (peer && m_services && !m_services->isCallInProgress())
            m_services->startCall(*peer);
    });
    connect(m_selection, &MacMessageSelection::changed, this, [this] {
        m_timeline->setMaximumRowWidth(m_selection->isActive() ? std::numeric_limits<double>::max() : 552.0);
        render();
    });
    connect(m_viewport, &ChatViewport::showsInlineInformationChanged, this, &ChatView::render);
    // The editor takes dropped files itself; the page's highlight stays on while they hover it.
    connect(m_composer->editor(), &MessageEditor::attachmentDragHovering, this, &ChatView::setDropTarget);
}

void ChatView::connectModel()
{
    connect(m_model, &AppModel::messagesChanged, this, &ChatView::messagesChanged);
    m_windowPlace = new MessageWindowPlace(m_model, this);
    connect(m_windowPlace, &MessageWindowPlace::changed, this, &ChatView::showWindowPlace);
    connect(m_model, &AppModel::isLoadingMessagePageChanged, this, &ChatView::messagePageLoadingChanged);
    for (auto signal : {&AppModel::contactsChanged, &AppModel::conversationsChanged, &AppModel::identityChanged,
                        &AppModel::groupMembersChanged, &AppModel::historyAnchorChanged,
                        &AppModel::isLoadingMessagePageChanged, &AppModel::uploadsChanged})
        connect(m_model, signal, this, &ChatView::render);
    connect(m_model, &AppModel::contactsChanged, this, &ChatView::refreshTimeline);
    connect(m_model, &AppModel::directoryNamesChanged, this, &ChatView::refreshTimeline);
    connect(m_model, &AppModel::groupMembersChanged, this, &ChatView::refreshTimeline);
    connect(m_model, &AppModel::groupStateChanged, this, &ChatView::refreshTimeline);
    connect(m_model, &AppModel::attachmentsChanged, this, [this] {
        ++m_attachmentsRevision; // the stand-in rows read attachments when they are built
        refreshTimeline();
    });
    connect(m_model, &AppModel::highlightedMessageChanged, this, &ChatView::runLocate);
    if (m_services)
        connect(m_services, &ConversationServices::changed, this, &ChatView::render);
    if (m_readAloud)
        connect(m_readAloud, &MessageReadAloud::conversationIDChanged, this, &ChatView::render);
    if (m_environment.preferences)
        connect(m_environment.preferences, &AppPreferences::valuesChanged, this, &ChatView::refreshTimeline);
}

QWidget* ChatView::buildRow(const ChatTimelineEntry& entry, QWidget* previous)
{
    // A separator or notice gone out of view shows the next one: only its text changes.
    if (entry.isTimeSeparator) {
        auto* separator = qobject_cast<TimeSeparator*>(previous);
        if (!separator)
            return new TimeSeparator(entry.message.sentDate());
        separator->setDate(entry.message.sentDate());
        return separator;
    }
    if (isGroupNotice(entry.message)) {
        auto* label = qobject_cast<QLabel*>(previous);
        if (!label) {
            label = new QLabel;
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            label->setFont(Typography::font(Typography::Style::caption));
            setTokenColor(label, QPalette::WindowText, DesignTokens::secondaryLabel());
            // In the timeline a label draws in the list's text colour, not in its own.
            label->setForegroundRole(QPalette::WindowText);
        }
        label->setText(m_noticeLines.line(entry.message.msgID));
        return label;
    }
    std::shared_ptr<MessageRowState> state = m_rowStates->state(entry.message.msgID);
    if (auto* row = qobject_cast<ChatMessageRow*>(previous); row && row->rebind(entry.message, state))
        return row;
    return new ChatMessageRow(m_rowContext, entry.message, std::move(state));
}

ChatMessageRow* ChatView::row(const MessageID& id) const
{
    QWidget* holder = m_timeline->rowWidget({ChatTimelineEntry::ID::Kind::message, id});
    return holder ? holder->findChild<ChatMessageRow*>() : nullptr;
}

void ChatView::render()
{
    renderHeader();
    renderColumn();
    renderComposer();
    renderPanel();
    m_dropHighlight->setVisible(m_state.isDropTarget);
    layoutOverlays();
    presentSheets();
    emit rendered();
}

void ChatView::renderHeader()
{
    ChatHeaderBar::State header;
    header.selectionActive = m_selection->isActive();
    header.selectedCount = int(selectedMessages().size());
    header.hasBack = bool(m_environment.onBack);
    const bool typing = m_services && m_services->isPeerTyping(m_conversationID);
    header.title = typing ? tr("对方正在输入…") : m_model->conversationTitle(m_conversationID);
    const auto peer = m_model->peerContact(m_conversationID);
    const bool isGroup = std::any_of(m_model->conversations().cbegin(), m_model->conversations().cend(),
                                     [&](const ConversationRecord& c) {
                                         return c.convID == m_conversationID && c.kind == ConversationKind::group;
                                     });
    header.status = HeaderStatus::make(peer, m_services ? m_services->groupIsHealthy() : std::nullopt, isGroup);
    header.showingChatInfo = m_state.showingChatInfo;
    header.historyAvailable = m_services && m_services->hasHistoryWindow();
    header.callAvailable = m_services && m_services->hasCalls()
                           && callPeer(m_model->conversations(), m_conversationID,
                                       m_model->isSelfConversation(m_conversationID))
                                  .has_value();
    header.callInProgress = m_services && m_services->isCallInProgress();
    m_header->setState(header);
}

void ChatView::renderColumn()
{
    m_readAloudBar->setVisible(m_readAloud && m_readAloud->conversationID() == m_conversationID);
    const auto peer = m_model->peerContact(m_conversationID);
    const bool warning = peer && peer->identityChangedAt;
    m_safetyWarning->setVisible(warning);
    if (warning)
        m_safetyText->setText(tr("⚠️ %1 的安全码已变更。这可能是对方重装了应用，也可能有人在中间冒充。").arg(isolated(peer->displayName())));
    m_loadingIndicator->setVisible(showsLoadingIndicator());
    m_backToLatest->setVisible(showsBackToLatest());

    if (m_state.quoting) {
        // Rebuilt too when the quoted message is recalled while the bar is up.
        const QString key = m_state.quoting->msgID.hex() + (m_state.quoting->recalled ? QStringLiteral("/recalled") : QString());
        if (!m_quoteBlock || m_quoteBlock->property("quoteKey").toString() != key) {
            delete m_quoteBlock;
            m_quoteBlock = new QuoteBlock(senderName(*m_state.quoting, m_model->identity(), m_model->contacts()),
                                          QuoteBlock::previewText(*m_state.quoting), false, false, {},
                                          [this] { cancelQuote(); });
            m_quoteBlock->setProperty("quoteKey", key);
            m_quoteHolder->layout()->addWidget(m_quoteBlock);
        }
    } else if (m_quoteBlock) {
        delete m_quoteBlock;
        m_quoteBlock = nullptr;
    }
    m_quoteHolder->setVisible(m_state.quoting.has_value());

    const bool picker = mentionPickerVisible();
    if (picker) {
        const auto highlighted = highlightedMention();
        m_mentionPicker->setCandidates(mentionCandidates(),
                                       highlighted ? std::optional<UserID>(highlighted->userID) : std::nullopt);
    }
    qobject_cast<QWidget*>(m_mentionPicker->property("holder").value<QObject*>())->setVisible(picker);

    // The toolbar stands in the composer's place while messages are selected.
    m_composer->setVisible(!m_selection->isActive());
    m_selectionToolbar->setVisible(m_selection->isActive());
    m_selectionToolbar->setEnabledState(!selectedMessages().empty());
}

void ChatView::renderComposer()
{
    m_composer->setText(m_state.draft);
    m_composer->setAttachments(m_state.attachmentDraft);
    m_composer->setUploads(m_model->uploads());
    m_composer->setMentionPickerVisible(mentionPickerVisible());
    renderVoiceState();
    if (m_state.composerFocused && isVisible() && !m_selection->isActive())
        m_composer->setFocused(true);
}

QWidget* ChatView::chatInfoPanel() const { return m_sidebar; }

bool ChatView::chatInfoInline() const { return m_viewport->showsInlineInformation(); }

void ChatView::renderPanel()
{
    if (m_state.showingChatInfo && !m_sidebar) {
        std::function<void()> find;
        if (m_services && m_services->hasHistoryWindow())
            find = [this] { m_services->showHistoryWindow(m_conversationID); };
        m_sidebar = new ChatInfoSidebar(m_model, m_conversationID, find, [this] { requestAddMembers(); },
                                        [this] { requestClearHistory(); });
    }
    if (!m_sidebar)
        return;
    const bool inlinePanel = m_state.showingChatInfo && chatInfoInline();
    const bool drawer = m_state.showingChatInfo && !chatInfoInline();
    if (inlinePanel && m_sidebar->parentWidget() != m_inlinePanelHolder)
        m_inlinePanelHolder->layout()->addWidget(m_sidebar);
    if (drawer && m_sidebar->parentWidget() != m_mainRow) {
        m_inlinePanelHolder->layout()->removeWidget(m_sidebar);
        m_sidebar->setParent(m_mainRow);
    }
    m_inlinePanelHolder->setVisible(inlinePanel);
    m_dimmer->setVisible(drawer);
    m_sidebar->setVisible(m_state.showingChatInfo);
    if (drawer) {
        m_dimmer->raise();
        m_sidebar->raise();
    }
}

void ChatView::layoutOverlays()
{
    m_dimmer->setGeometry(m_mainRow->rect());
    if (m_sidebar && m_sidebar->parentWidget() == m_mainRow)
        m_sidebar->setGeometry(m_mainRow->width() - m_sidebar->width(), 0, m_sidebar->width(), m_mainRow->height());
    m_dropHighlight->setGeometry(rect().adjusted(6, 6, -6, -6));
    m_dropHighlight->raise();
    const QSize indicator = m_loadingIndicator->sizeHint();
    m_loadingIndicator->setGeometry((m_timeline->viewport()->width() - indicator.width()) / 2, 6, indicator.width(),
                                    indicator.height());
}

void ChatView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_viewport->update(width(), height());
    layoutOverlays();
}

bool ChatView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_mainRow || watched == m_timeline->viewport()) && event->type() == QEvent::Resize)
        layoutOverlays();
    // An empty composer has nothing for these keys to move in: they move through the chat.
    if (m_composer && watched == m_composer->editor() && event->type() == QEvent::KeyPress && m_composer->editor()->text().isEmpty()
        && navigateByKey(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == m_timeline->viewport() && event->type() == QEvent::Wheel)
        wheelAgainstEdge(static_cast<QWheelEvent*>(event)->angleDelta().y());
    if (watched == window() && watched != this) {
        if (event->type() == QEvent::WindowActivate)
            windowBecameKey();
        else if (event->type() == QEvent::WindowDeactivate)
            windowResignedKey();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DesignTokens::chatBackground().in(this));
}

void ChatView::toggleChatInfo() { setShowingChatInfo(!m_state.showingChatInfo); }

void ChatView::setShowingChatInfo(bool showing)
{
    if (m_state.showingChatInfo == showing)
        return;
    m_state.showingChatInfo = showing;
    render();
}

} // namespace tessarin
