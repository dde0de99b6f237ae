/*
 * Lets the user tick chats and sends to them in runs that a subclass carries out. Ticked and
 * served chats live in two sets, and refresh rebuilds the rows and button states from these, so a
 * row is only a picture of them. A click is turned into an id and goes to toggle. send locks the
 * window and hands the pending chats to runSend, which reports back through markSent and
 * finishRun. Until finishRun the window refuses to close, and a sign-out is only noted.
 */
#include "Tessarin/Contacts/ForwardTargetWindow.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/ShapedLineCache.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <functional>

namespace tessarin {

namespace {

// refresh writes these roles and the delegate and the click handler read them; the id travels as
// hex text.
constexpr int idRole = Qt::UserRole + 1;
constexpr int selectedRole = Qt::UserRole + 2;
constexpr int sentRole = Qt::UserRole + 3;
constexpr int selfRole = Qt::UserRole + 4;

// One target row: tick, avatar, title and, once served, "已发送"; the whole row takes clicks.
class TargetDelegate final : public QStyledItemDelegate {
public:
    using RecordOf = std::function<const ConversationRecord*(const ConversationID&)>;
    TargetDelegate(ConversationAvatarSource* avatars, RecordOf recordOf, QObject* parent)
        : QStyledItemDelegate(parent), m_avatars(avatars), m_recordOf(std::move(recordOf))
    {
    }
    // The fixed height keeps the promise that setUniformItemSizes makes to the view.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {400, 52}; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view paints its rows with one painter, so the opacity, font and pen set here would
        // otherwise carry over to the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect.adjusted(10, 10, -10, -10);
        const bool selected = index.data(selectedRole).toBool();
        const bool sent = index.data(sentRole).toBool();
        const QWidget* widget = option.widget;
        // A row that cannot be clicked is drawn faded, as a disabled button is.
        if (!(index.flags() & Qt::ItemIsEnabled))
            painter->setOpacity(0.6);
        // Tick and avatar share one middle line, center().y() + 0.5. For a row that starts at 0
        // this is 25.5: the tick runs from 18 to 33 and the avatar from 9.5 to 41.5.
        const QRectF tick(row.left(), row.center().y() - 7.5 + 0.5, 15, 15);
        AppIconView::paint(*painter, tick, selected ? AppIcon::checkCircle : AppIcon::circle,
                           selected ? AppIconVariant::filled : AppIconVariant::outline,
                           selected ? DesignTokens::brandGreen().in(widget) : DesignTokens::secondaryLabel().in(widget));
        const QString title = index.data(Qt::DisplayRole).toString();
        const QRectF avatar(tick.right() + 10, row.center().y() - 16 + 0.5, 32, 32);
        const ConversationID id = ConversationID::fromHex(index.data(idRole).toString());
        // Without a record the avatar's place stays blank, while the title is still drawn at the
        // same offset.
        if (const ConversationRecord* record = m_recordOf(id))
            m_avatars->paint(*painter, avatar, *record, title, index.data(selfRole).toBool(), std::nullopt);
        // The right limit left for the title. A note 40 wide in a row ending at 400 moves it to
        // 350, so a long title stops 10 before the note instead of running under it.
        int right = row.right();
        if (sent) {
            const QString note = ForwardTargetWindow::tr("已发送");
            painter->setFont(Typography::font(Typography::Style::body));
            const int width = painter->fontMetrics().horizontalAdvance(note);
            painter->setPen(DesignTokens::secondaryLabel().in(widget));
            painter->drawText(QRect(right - width, row.top(), width, row.height()), Qt::AlignVCenter | Qt::AlignRight, note);
            right -= width + 10;
        }
        painter->setPen(DesignTokens::primaryLabel().in(widget));
        painter->setFont(Typography::font(Typography::Style::body));
        const int left = int(avatar.right()) + 10;
        const QRect text(left, row.top(), right - left, row.height());
        m_titles.draw(*painter, painter->font(), title, text);
        painter->restore();
    }

private:
    ConversationAvatarSource* m_avatars;
    RecordOf m_recordOf;
    // The names elided and shaped once for the paints: a name of a thousand emoji was elided
    // again at every paint of its row, a tenth of a second each.
    mutable ShapedLineCache m_titles;
};

} // namespace

ForwardTargetWindow::ForwardTargetWindow(AppModel* model, ProfileAvatarStore* avatarStore, QWidget* parent)
    : QWidget(parent), m_model(model), m_avatars(new ConversationAvatarSource(model, avatarStore, this)),
      m_search(new QLineEdit(this)), m_list(new QListView(this)), m_rows(new QStandardItemModel(this)),
      m_errorLabel(new QLabel(this)), m_cancel(new QPushButton(tr("取消"), this)),
      m_send(new QPushButton(tr("发送"), this))
{
    setWindowTitle(tr("转发"));
    setFixedSize(430, 480);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);
    m_search->setPlaceholderText(tr("搜索聊天"));
    m_search->setClearButtonEnabled(true);
    layout->addWidget(m_search);
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new TargetDelegate(
        m_avatars,
        [this](const ConversationID& id) -> const ConversationRecord* {
            // Read at paint time, so the delegate sees the records of the latest refresh. The
            // pointer leads into m_listed and must not be kept, since refresh clears that hash.
            const auto found = m_listed.constFind(id);
            return found == m_listed.constEnd() ? nullptr : &*found;
        },
        m_list));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Ticks are kept in m_selected, as the view's own selection would be lost whenever refresh
    // clears the model.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setAccessibleName(tr("聊天"));
    layout->addWidget(m_list, 1);
    // A failure text that holds markup is shown as it was written.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(Typography::font(Typography::Style::caption));
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_send);
    layout->addLayout(buttons);
    // Escape acts through the button, so it does nothing while refresh keeps the button disabled
    // during a run.
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    m_send->setDefault(false);
    m_send->setAutoDefault(false);
    applyColours();

    // Searching changes the rows only. A chat ticked earlier stays in m_selected and is sent to
    // even while the search hides it.
    connect(m_search, &QLineEdit::textChanged, this, &ForwardTargetWindow::refresh);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        toggle(ConversationID::fromHex(index.data(idRole).toString()));
    });
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_send, &QPushButton::clicked, this, &ForwardTargetWindow::send);
    // The rows hold no pictures, so a changed avatar needs a repaint and no refresh.
    connect(m_avatars, &ConversationAvatarSource::changed, m_list->viewport(), qOverload<>(&QWidget::update));
    if (m_model) {
        connect(m_model, &AppModel::conversationsChanged, this, &ForwardTargetWindow::refresh);
        // Signed out: the account's chats and what it was forwarding do not stay on screen.
        // A run ends first.
        connect(m_model, &AppModel::identityChanged, this, [this] {
            if (m_model && !m_model->identity()) {
                // Read by finishRun, which then closes the window even after a failure. Signing in
                // again does not reset it.
                m_signedOut = true;
                if (!m_sending)
                    close();
            }
        });
    }
    // The first call fills the list and leaves the send button disabled, since no chat is ticked
    // yet.
    refresh();
}

ForwardTargetWindow::~ForwardTargetWindow() = default;

AppModel* ForwardTargetWindow::model() const
{
    return m_model;
}

void ForwardTargetWindow::showAsWindow()
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Changing a window flag hides a widget that is already visible, so this has to come before
    // show.
    setWindowFlag(Qt::Window);
    show();
    raise();
    activateWindow();
}

QList<ConversationID> ForwardTargetWindow::filteredConversations() const
{
    QList<ConversationID> result;
    // m_model is a QPointer and becomes null when the model is destroyed; the window then lists no
    // chats.
    if (!m_model)
        return result;
    const QString query = m_search->text();
    for (const ConversationRecord& conversation : m_model->conversations()) {
        if (query.isEmpty() || m_model->conversationTitle(conversation.convID).contains(query, Qt::CaseInsensitive))
            result.append(conversation.convID);
    }
    return result;
}

void ForwardTargetWindow::refresh()
{
    // Clearing the model makes its indexes invalid, which is why the click handler takes the id
    // out of its index before it calls toggle.
    m_rows->clear();
    m_listed.clear();
    if (m_model) {
        const QList<ConversationID> shown = filteredConversations();
        const QSet<ConversationID> listed(shown.cbegin(), shown.cend());
        // Copies the records, so the delegate finds one by id without walking the model's list and
        // holds no pointer into it.
        for (const ConversationRecord& conversation : m_model->conversations())
            if (listed.contains(conversation.convID))
                m_listed.insert(conversation.convID, conversation);
        for (const ConversationID& id : shown) {
            auto* item = new QStandardItem(m_model->conversationTitle(id));
            const bool sent = m_sent.contains(id);
            item->setData(id.hex(), idRole);
            item->setData(m_selected.contains(id), selectedRole);
            item->setData(sent, sentRole);
            item->setData(m_model->isSelfConversation(id), selfRole);
            item->setData(sent ? tr("已发送") : m_selected.contains(id) ? tr("已选择") : tr("未选择"),
                          Qt::AccessibleDescriptionRole);
            // The missing enabled flag is also what makes the delegate fade the row. toggle tests
            // the same two conditions itself, as it is public and can be called without a click.
            item->setFlags(m_sending || sent ? Qt::NoItemFlags : Qt::ItemIsEnabled);
            m_rows->appendRow(item);
        }
    }
    m_cancel->setEnabled(!m_sending);
    m_send->setText(m_sending ? tr("发送中…") : tr("发送"));
    // Once every ticked chat is served nothing is pending, and the button stays off until another
    // chat is ticked.
    m_send->setEnabled(!m_sending && !pending().isEmpty());
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
}

void ForwardTargetWindow::toggle(const ConversationID& conversationID)
{
    if (m_sending || m_sent.contains(conversationID))
        return;
    // remove returns false when the chat was not in the set, so the one call both unticks a ticked
    // chat and reveals an unticked one.
    if (!m_selected.remove(conversationID))
        m_selected.insert(conversationID);
    refresh();
}

void ForwardTargetWindow::setSending(bool sending)
{
    // refresh runs before the signal, so listeners find the rows and buttons already in their new
    // state.
    m_sending = sending;
    refresh();
    emit sendingChanged(sending);
}

void ForwardTargetWindow::send()
{
    // With A, B and C ticked and A served by an earlier run, this holds B and C: a retry leaves
    // out the chats that are done.
    const QSet<ConversationID> targets = pending();
    if (m_sending || targets.isEmpty())
        return;
    // Cleared before setSending, whose refresh then hides the old failure line. The flag must be
    // up before runSend, as a subclass may call finishRun straight away.
    m_error.reset();
    setSending(true);
    runSend(targets);
}

void ForwardTargetWindow::markSent(const ConversationID& conversationID)
{
    // Keeps m_sent within m_selected, so a served chat always shows as ticked. An id that is not
    // ticked is ignored.
    if (m_selected.contains(conversationID))
        m_sent.insert(conversationID);
    refresh();
}

void ForwardTargetWindow::finishRun(std::optional<QString> failure)
{
    if (!failure || m_signedOut) {
        // closeEvent refuses while this flag is up, so it has to fall before close. With
        // WA_DeleteOnClose the deletion waits for the event loop, so the object still exists when
        // the signal goes out.
        m_sending = false;
        close();
        emit sendingChanged(false);
        return;
    }
    // Chats marked as sent stay locked and the others stay ticked, so pressing send again serves
    // just the rest.
    m_error = failure;
    setSending(false);
}

void ForwardTargetWindow::applyColours()
{
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(DesignTokens::systemRed().in(this).name()));
    // The style sheet holds the colours as fixed text and has to be rebuilt for a new palette.
    // HexArgb keeps the separator's transparency, which the plain name would drop.
    m_send->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px;"
                                         " padding: 5px 16px; } QPushButton:disabled { background: %2; }")
                              .arg(DesignTokens::brandGreen().in(this).name(),
                                   DesignTokens::separator().in(this).name(QColor::HexArgb)));
}

void ForwardTargetWindow::changeEvent(QEvent* event)
{
    // The appearance follows the application's palette, also while the window is open.
    if (event->type() == QEvent::PaletteChange)
        applyColours();
    QWidget::changeEvent(event);
}

void ForwardTargetWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DesignTokens::panelBackground().in(this));
}

void ForwardTargetWindow::closeEvent(QCloseEvent* event)
{
    // Title bar and close() both end up here, so code that wants the window gone must first see
    // m_sending down.
    if (m_sending)
        event->ignore();
    else
        event->accept();
}

} // namespace tessarin
