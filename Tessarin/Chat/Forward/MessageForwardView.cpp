#include "Tessarin/Chat/Forward/MessageForwardView.h"

#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tessarin {

namespace {

constexpr int idRole = Qt::UserRole + 1;
constexpr int selectedRole = Qt::UserRole + 2;

// One target row: tick, avatar and title; the whole row takes clicks.
class TargetDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {400, 52}; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect.adjusted(10, 10, -10, -10);
        const bool selected = index.data(selectedRole).toBool();
        const QWidget* widget = option.widget;
        const QColor tint = selected ? DesignTokens::brandGreen().in(widget) : DesignTokens::secondaryLabel().in(widget);
        const QRect tick(row.left(), row.center().y() - 8, 16, 16);
        painter->setPen(QPen(tint, 1.5));
        painter->setBrush(selected ? tint : Qt::transparent);
        painter->drawEllipse(tick.adjusted(1, 1, -1, -1));
        if (selected) {
            painter->setPen(QPen(Qt::white, 1.8));
            painter->drawPolyline(QPolygonF{QPointF(tick.left() + 4.5, tick.center().y() + 0.5),
                                            QPointF(tick.left() + 7, tick.center().y() + 3),
                                            QPointF(tick.right() - 3.5, tick.top() + 5)});
        }
        const QString title = index.data(Qt::DisplayRole).toString();
        const QRect avatar(tick.right() + 11, row.center().y() - 16, 32, 32);
        QPainterPath square;
        square.addRoundedRect(avatar, 6, 6);
        painter->fillPath(square, DesignTokens::defaultAvatarColor(title));
        painter->setPen(Qt::white);
        painter->setFont(Typography::systemFont(14, QFont::Medium));
        painter->drawText(avatar, Qt::AlignCenter, Avatar::initial(title));
        painter->setPen(DesignTokens::primaryLabel().in(widget));
        painter->setFont(Typography::font(Typography::Style::body));
        const QRect text(avatar.right() + 11, row.top(), row.right() - avatar.right() - 11, row.height());
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(shownText(title), Qt::ElideRight, text.width()));
        painter->restore();
    }
};

} // namespace

MessageForwardView::MessageForwardView(QList<MessageRecord> messages, AppModel* model,
                                       MessageForwarder::PartSender sender, QWidget* parent)
    : QWidget(parent), m_messages(std::move(messages)), m_model(model), m_forwarder(model, std::move(sender)),
      m_search(new QLineEdit(this)), m_list(new QListView(this)), m_rows(new QStandardItemModel(this)),
      m_errorLabel(new QLabel(this)), m_cancel(new QPushButton(tr("取消"), this)),
      m_send(new QPushButton(tr("发送"), this))
{
    setWindowTitle(tr("转发"));
    setFixedSize(430, 480);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, DesignTokens::panelBackground().in(this));
    setPalette(background);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);
    m_search->setPlaceholderText(tr("搜索聊天"));
    m_search->setClearButtonEnabled(true);
    layout->addWidget(m_search);
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new TargetDelegate(m_list));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setAccessibleName(tr("聊天"));
    layout->addWidget(m_list, 1);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(Typography::font(Typography::Style::caption));
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(DesignTokens::systemRed().in(this).name()));
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_send);
    layout->addLayout(buttons);
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    m_send->setDefault(false);
    m_send->setAutoDefault(false);
    m_send->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px;"
                                         " padding: 5px 16px; } QPushButton:disabled { background: %2; }")
                              .arg(DesignTokens::brandGreen().in(this).name(),
                                   DesignTokens::separator().in(this).name(QColor::HexArgb)));

    connect(m_search, &QLineEdit::textChanged, this, &MessageForwardView::refresh);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!m_sending)
            toggle(ConversationID::fromHex(index.data(idRole).toString()));
    });
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_send, &QPushButton::clicked, this, &MessageForwardView::send);
    if (m_model)
        connect(m_model, &AppModel::conversationsChanged, this, &MessageForwardView::refresh);
    refresh();
}

MessageForwardView::~MessageForwardView() = default;

QList<ConversationID> MessageForwardView::filteredConversations() const
{
    QList<ConversationID> result;
    if (!m_model)
        return result;
    const QString query = m_search->text();
    for (const ConversationRecord& conversation : m_model->conversations()) {
        if (query.isEmpty() || m_model->conversationTitle(conversation.convID).contains(query, Qt::CaseInsensitive))
            result.append(conversation.convID);
    }
    return result;
}

void MessageForwardView::refresh()
{
    m_rows->clear();
    for (const ConversationID& id : filteredConversations()) {
        auto* item = new QStandardItem(m_model->conversationTitle(id));
        item->setData(id.hex(), idRole);
        item->setData(m_selected.contains(id), selectedRole);
        m_rows->appendRow(item);
    }
    m_list->setEnabled(!m_sending);
    m_cancel->setEnabled(!m_sending);
    m_send->setText(m_sending ? tr("发送中…") : tr("发送"));
    m_send->setEnabled(!m_sending && !m_selected.isEmpty());
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
}

void MessageForwardView::toggle(const ConversationID& conversationID)
{
    if (!m_selected.remove(conversationID))
        m_selected.insert(conversationID);
    refresh();
}

void MessageForwardView::setSending(bool sending)
{
    m_sending = sending;
    refresh();
    emit sendingChanged(sending);
}

void MessageForwardView::send()
{
    if (m_sending || m_selected.isEmpty())
        return;
    m_error.reset();
    setSending(true);
    runSend();
}

QCoro::Task<void> MessageForwardView::runSend()
{
    QPointer<MessageForwardView> self(this);
    QCoro::Task<std::optional<QString>> forwarding = m_forwarder.forward(m_messages, m_selected);
    const std::optional<QString> failure = co_await std::move(forwarding);
    if (!self)
        co_return;
    if (!failure) {
        m_sending = false;
        close();
        emit sendingChanged(false);
        co_return;
    }
    m_error = failure;
    setSending(false);
}

void MessageForwardView::closeEvent(QCloseEvent* event)
{
    if (m_sending)
        event->ignore();
    else
        event->accept();
}

MessageForwardView* MessageForwardController::present(const QList<MessageRecord>& messages, AppModel* model)
{
    auto* view = new MessageForwardView(messages, model);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowFlag(Qt::Window);
    view->show();
    view->raise();
    view->activateWindow();
    return view;
}

} // namespace tessarin
