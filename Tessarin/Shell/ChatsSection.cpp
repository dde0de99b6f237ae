/*
 * Lays out the chats section: the conversation list, a divider, and beside them the open
 * conversation or a placeholder. The shows...() predicates compute visibility from the section
 * state and the model's selection; refresh() applies them and creates or replaces the page. Model
 * changes rebuild the list through reloadList(), while a click on a row goes the other way,
 * setting the model's selection and then emitting conversationOpened(). In a compact window list
 * and conversation take turns; in a wide one they stand side by side.
 */
#include "Tessarin/Shell/ChatsSection.h"

#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/EmptyChatPlaceholder.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>

namespace tessarin {

namespace {
constexpr int listWidth = 210;

QIcon avatarIcon(const QString& name, bool group)
{
    // 72 device pixels at ratio 2 make 36 logical ones, the list's icon size, so the drawing below
    // uses coordinates from 0 to 36. A contact "anna" gets the letter "A"; an empty name leaves
    // the square blank.
    QPixmap pixmap(72, 72);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, 36, 36), 5, 5);
    p.fillPath(path, DesignTokens::defaultAvatarColor(name));
    p.setPen(Qt::white);
    p.setFont(Typography::systemFont(15, QFont::Medium));
    p.drawText(QRectF(0, 0, 36, 36), Qt::AlignCenter, group ? QStringLiteral("群") : name.left(1).toUpper());
    return QIcon(pixmap);
}
} // namespace

ChatsSection::ChatsSection(AppModel* model, const SectionState* state, QWidget* parent)
    : SectionContent(parent), m_model(model), m_state(state), m_list(new QListWidget), m_divider(new QWidget),
      m_empty(new EmptyChatPlaceholder), m_services(new ConversationServices(model, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(36, 36));
    m_list->setSpacing(2);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setFont(Typography::systemFont(13));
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

    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const auto id = ConversationID::fromHex(item->data(Qt::UserRole).toString());
        if (m_model)
            m_model->setSelectedConversation(id);
        emit conversationOpened();
    });
    if (m_model) {
        connect(m_model, &AppModel::conversationsChanged, this, &ChatsSection::reloadList);
        connect(m_model, &AppModel::contactsChanged, this, &ChatsSection::reloadList);
    }
    reloadList();
    refresh();
}

bool ChatsSection::showsList() const
{
    // The list is hidden in one case: compact, list not asked for, and a conversation selected.
    // Compact without a selection keeps the list, as neither the page nor the placeholder would
    // fill the section.
    const bool selected = m_model && m_model->selectedConversation().has_value();
    return !(m_state->compact && !m_state->compactShowsChatList && selected);
}

bool ChatsSection::showsDivider() const { return !m_state->compact; }

bool ChatsSection::showsConversation() const
{
    // When wide, the selection decides alone; when compact, the page shows exactly when the list
    // does not.
    const bool selected = m_model && m_model->selectedConversation().has_value();
    return selected && (!m_state->compact || !showsList());
}

bool ChatsSection::showsEmptyPlaceholder() const
{
    return !m_state->compact && !(m_model && m_model->selectedConversation());
}

void ChatsSection::refresh()
{
    const auto selected = m_model ? m_model->selectedConversation() : std::nullopt;
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // The page gets the compact flag and its back handler at creation, so it is rebuilt when the
    // window changes between compact and wide, not just when the selection changes. Otherwise the
    // existing page is kept.
    if (m_conversation && (m_conversationID != selected || m_conversationCompact != m_state->compact)) {
        delete m_conversation;
        m_conversationID.reset();
    }
    if (selected && !m_conversation) {
        m_conversation = makeConversationPage(*selected);
        m_conversationID = selected;
        m_conversationCompact = m_state->compact;
        layout->addWidget(m_conversation, 1);
    }
    m_list->setVisible(showsList());
    // setFixedWidth() pins both minimum and maximum to 210, so compact mode has to lift both again
    // before the stretch factor can let the list fill the section.
    if (m_state->compact) {
        m_list->setMinimumWidth(0);
        m_list->setMaximumWidth(QWIDGETSIZE_MAX);
        layout->setStretchFactor(m_list, 1);
    } else {
        m_list->setFixedWidth(listWidth);
        layout->setStretchFactor(m_list, 0);
    }
    m_divider->setVisible(showsDivider());
    m_empty->setVisible(showsEmptyPlaceholder());
    // In compact mode a page that gives way to the list is hidden, not deleted, so going back to
    // it does not build it anew.
    if (m_conversation)
        m_conversation->setVisible(showsConversation());
}

void ChatsSection::reloadList()
{
    m_list->clear();
    if (!m_model)
        return;
    for (const ConversationRecord& c : m_model->conversations()) {
        const QString title = m_model->conversationTitle(c.convID);
        // lastActivityAt counts milliseconds since the epoch; for zero or less the time stays
        // empty.
        const QString time = c.lastActivityAt > 0
                                 ? DesignTokens::listTimestamp(QDateTime::fromMSecsSinceEpoch(c.lastActivityAt))
                                 : QString();
        QString text = title + QStringLiteral("    ") + time;
        if (c.lastPreview)
            text += QLatin1Char('\n') + c.lastPreview->left(40);
        auto* item = new QListWidgetItem(avatarIcon(title, c.kind == ConversationKind::group), text);
        // The click handler in the constructor reads the identifier back from this role.
        item->setData(Qt::UserRole, c.convID.hex());
        item->setSizeHint(QSize(0, 52));
        if (c.unreadCount > 0)
            item->setFont(Typography::systemFont(13, QFont::DemiBold));
        m_list->addItem(item);
    }
}

QWidget* ChatsSection::makeConversationPage(const ConversationID& id)
{
    ChatView::Environment environment;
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
    // The list and its viewport do not fill their own background, so the panel colour painted here
    // shows through them.
    if (m_list->isVisible() && !m_state->compact)
        p.fillRect(m_list->geometry(), DesignTokens::panelBackground().in(this));
}

} // namespace tessarin
