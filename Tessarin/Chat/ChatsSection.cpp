/*
 * Keeps the conversation list, divider, placeholder and open page in step with the model's
 * selection and the shared SectionState. refresh() does the work: it drops a page that no longer
 * fits, makes a new one through makeConversationPage() and sets visibility from the shows methods,
 * which read the state afresh on each call. What was being written passes between pages, or
 * between sections, as a handover that waits in m_handover until a page adopts it.
 */
#include "Tessarin/Chat/ChatsSection.h"

#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/EmptyChatPlaceholder.h"
#include "Tessarin/Chat/List/ConversationListView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tessarin {

namespace {
constexpr int listWidth = 210;

} // namespace

ChatsSection::ChatsSection(AppModel* model, AppPreferences* preferences, LocalImageThumbnailLoader* thumbnails,
                           ProfileAvatarStore* avatarStore, MessageReadAloud* readAloud, const SectionState* state,
                           QWidget* parent)
    : SectionContent(parent), m_model(model), m_preferences(preferences), m_thumbnails(thumbnails),
      m_avatarStore(avatarStore), m_state(state),
      m_list(new ConversationListView(model, avatarStore, [this] { emit conversationOpened(); })), m_divider(new QWidget),
      m_empty(new EmptyChatPlaceholder), m_services(new ConversationServices(model, avatarStore, readAloud, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list);
    m_divider->setFixedWidth(1);
    m_divider->setAutoFillBackground(true);
    QPalette dp = m_divider->palette();
    QColor line = DesignTokens::primaryLabel().in(this);
    line.setAlphaF(0.1f);
    dp.setColor(QPalette::Window, line);
    m_divider->setPalette(dp);
    layout->addWidget(m_divider);
    layout->addWidget(m_empty, 1);

    refresh();
}

// Hidden only when the window is compact, the state does not ask for the list and a conversation
// is selected. Without a selection a compact window keeps the list, since it shows no placeholder
// and would otherwise be blank.
bool ChatsSection::showsList() const
{
    const bool selected = m_model && m_model->selectedConversation().has_value();
    return !(m_state->compact && !m_state->compactShowsChatList && selected);
}

bool ChatsSection::showsDivider() const { return !m_state->compact; }

// In the compact layout this is the opposite of showsList() once something is selected, so the
// list and the page never share the narrow window.
bool ChatsSection::showsConversation() const
{
    const bool selected = m_model && m_model->selectedConversation().has_value();
    return selected && (!m_state->compact || !showsList());
}

bool ChatsSection::showsEmptyPlaceholder() const
{
    return !m_state->compact && !(m_model && m_model->selectedConversation());
}

// Defined here because m_handover points to a type the header only declares, and deleting it needs
// the full type.
ChatsSection::~ChatsSection() = default;

void ChatsSection::refresh()
{
    const auto selected = m_model ? m_model->selectedConversation() : std::nullopt;
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // The layout counts as well as the conversation, because a page gets its compact flag and back
    // button only when it is made.
    if (m_conversation && (m_conversationID != selected || m_conversationCompact != m_state->compact)) {
        // A page made again for the other layout goes on with what was being written.
        if (m_conversationID == selected)
            m_handover = handOverComposer();
        // Deleting the page also clears the QPointer, which lets the next block make its
        // replacement.
        delete m_conversation;
        m_conversationID.reset();
    }
    if (selected && !m_conversation) {
        m_conversation = makeConversationPage(*selected);
        m_conversationID = selected;
        m_conversationCompact = m_state->compact;
        if (auto* page = qobject_cast<ChatView*>(m_conversation.data()))
            page->adopt(std::move(m_handover));
        layout->addWidget(m_conversation, 1);
    }
    if (m_handover && m_handover->conversationID != selected)
        m_handover.reset();
    // The font size preference changes the open page in place, draft and scroll position kept.
    if (auto* page = qobject_cast<ChatView*>(m_conversation.data()))
        page->setTextScale(m_state->textScale);
    m_list->setVisible(showsList());
    if (m_state->compact) {
        m_list->setMinimumWidth(0);
        m_list->setMaximumWidth(QWIDGETSIZE_MAX);
        layout->setStretchFactor(m_list, 1);
    } else {
        // A fixed width sets both the minimum and the maximum, so the compact branch has to lift
        // both before the list can stretch.
        m_list->setFixedWidth(listWidth);
        layout->setStretchFactor(m_list, 0);
    }
    m_divider->setVisible(showsDivider());
    m_empty->setVisible(showsEmptyPlaceholder());
    if (m_conversation)
        m_conversation->setVisible(showsConversation());
}

// With no chat page open, passes on a handover that is still waiting here, so it is not lost when
// sections are replaced twice in a row.
std::unique_ptr<ChatComposerHandover> ChatsSection::handOverComposer()
{
    if (auto* page = qobject_cast<ChatView*>(m_conversation.data()))
        return page->handOver();
    return std::move(m_handover);
}

void ChatsSection::adoptComposer(std::unique_ptr<ChatComposerHandover> handover)
{
    if (auto* page = qobject_cast<ChatView*>(m_conversation.data()))
        page->adopt(std::move(handover));
    else
        m_handover = std::move(handover);
    refresh();
}

// The page copies the section's settings as they are now. It starts without the section as parent;
// refresh() adds it to the layout, which takes it in as a child.
QWidget* ChatsSection::makeConversationPage(const ConversationID& id)
{
    ChatView::Environment environment;
    environment.preferences = m_preferences;
    environment.thumbnails = m_thumbnails;
    environment.avatarStore = m_avatarStore;
    environment.pinnedScreenshots = m_pinnedScreenshots;
    environment.scrollingCaptures = m_scrollingCaptures;
    environment.activity = activity();
    environment.compactWindow = m_state->compact;
    environment.textScale = m_state->textScale;
    if (m_state->compact)
        environment.onBack = [this] { emit backRequested(); };
    return new ChatView(m_model, m_services, id, std::move(environment));
}

void ChatsSection::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DesignTokens::contentBackground().in(this));
    if (m_list->isVisible() && !m_state->compact)
        p.fillRect(m_list->geometry(), DesignTokens::panelBackground().in(this));
}

} // namespace tessarin
