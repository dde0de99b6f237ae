/*
 * Runs the dialog that sends one favorite to a chosen chat. A search edit or a change in the
 * model's conversations rebuilds the rows, then restores the highlight and the buttons. The choice
 * is kept as a conversation ID apart from the list, so it outlives each rebuild. Sending runs as a
 * coroutine that either closes the dialog and posts a banner or returns it to choosing with an
 * error; until it ends, the dialog refuses to close.
 */
#include "Tessarin/Favorites/FavoriteSendSheet.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/ProminentButton.h"
#include "Tessarin/Design/ShapedLineCache.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Favorites/FavoriteKindEntry.h"
#include "Tessarin/Model/AppModel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tessarin {

namespace {

constexpr int avatarSide = 30;
// 30 for the avatar, 3 above and below it and 8 more: 44 in all.
constexpr int rowHeight = avatarSide + 2 * 3 + 8;

// The chats offered, with their titles.
class TargetRows : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // The title and the self flag are looked up once per reload, so painting a row never asks the
    // model.
    struct Row {
        ConversationRecord conversation;
        QString title;
        bool self = false;
    };
    // The reset clears the view's selection, so the caller has to mark the chosen row again
    // afterwards.
    void setRows(std::vector<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const Row& row(int index) const { return m_rows[size_t(index)]; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return {};
        return row(index.row()).title;
    }

private:
    std::vector<Row> m_rows;
};

// Paints a chat row as avatar and one-line title. It casts the index's model straight to
// TargetRows, so the list must use that model directly, without a proxy in between.
class TargetDelegate : public QStyledItemDelegate {
public:
    TargetDelegate(ConversationAvatarSource* avatars, QObject* parent) : QStyledItemDelegate(parent), m_avatars(avatars) {}
    // The width can be 0 because a top-to-bottom list stretches its rows to the viewport.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, rowHeight}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const TargetRows::Row& row = static_cast<const TargetRows*>(index.model())->row(index.row());
        const QWidget* w = option.widget;
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (selected)
            p->fillRect(r, DesignTokens::accentGreen().in(w));
        m_avatars->paint(*p, QRectF(r.left() + 8, r.center().y() - avatarSide / 2.0, avatarSide, avatarSide), row.conversation,
                         row.title, row.self, std::nullopt);
        const QFont font = Typography::font(Typography::Style::body);
        p->setFont(font);
        p->setPen(selected ? QColor(Qt::white) : DesignTokens::primaryLabel().in(w));
        // The title starts at 8 + 30 + 10 = 48 and leaves 8 free on the right, so a row 300 wide
        // gives it 244.
        const QRect text(r.left() + 8 + avatarSide + 10, r.top(), r.width() - 8 - avatarSide - 10 - 8, r.height());
        m_titles.draw(*p, font, row.title, text);
        p->restore();
    }

private:
    // Borrowed: the sheet owns the avatar source as its child.
    ConversationAvatarSource* m_avatars;
    // The names elided and shaped once for the paints: a name of a thousand emoji was elided
    // again at every paint of its row, a tenth of a second each.
    mutable ShapedLineCache m_titles;
};

} // namespace

FavoriteSendSheet::FavoriteSendSheet(AppModel* model, ProfileAvatarStore* avatarStore, FavoriteRecord favorite,
                                     QWidget* parent)
    : QDialog(parent), m_model(model), m_favorite(std::move(favorite)),
      m_avatars(new ConversationAvatarSource(model, avatarStore, this)),
      m_search(new QLineEdit), m_listStack(new QStackedWidget), m_list(new QListView), m_empty(new QLabel),
      m_preview(new QLabel), m_errorLabel(new QLabel), m_cancel(new QPushButton(tr("取消"))),
      m_send(new QPushButton(tr("发送")))
{
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);
    setWindowTitle(tr("发送给朋友"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->addWidget(plainLabel(tr("发送给朋友"), Typography::font(Typography::Style::headline), DesignTokens::primaryLabel()));
    header->addStretch(1);
    // Keeps Return in the search field from pressing the button, as a dialog's auto-default
    // buttons would.
    m_cancel->setAutoDefault(false);
    header->addWidget(m_cancel);
    column->addLayout(header);

    m_search->setPlaceholderText(tr("搜索聊天"));
    m_search->setAccessibleName(tr("搜索聊天"));
    column->addWidget(m_search);

    auto* rows = new TargetRows(this);
    m_list->setModel(rows);
    m_list->setItemDelegate(new TargetDelegate(m_avatars, m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setAccessibleName(tr("聊天"));
    m_listStack->addWidget(m_list);
    m_empty->setText(tr("没有可选聊天"));
    m_empty->setAlignment(Qt::AlignCenter);
    setTokenColor(m_empty, QPalette::WindowText, DesignTokens::secondaryLabel());
    m_listStack->addWidget(m_empty);
    column->addWidget(m_listStack, 1);

    // Keeps markup in a favorite's body as literal text instead of rendering it.
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setWordWrap(true);
    m_preview->setFont(Typography::font(Typography::Style::callout));
    setTokenColor(m_preview, QPalette::WindowText, DesignTokens::secondaryLabel());
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Three lines at most; the whole body is still what is sent. A peer's body can be half a
    // megabyte, and the label lays out all it is given on every size query.
    m_preview->setMaximumHeight(QFontMetrics(m_preview->font()).lineSpacing() * 3);
    m_preview->setText(linePreview(favoriteDisplayBody(m_favorite).value_or(QString())));
    column->addWidget(m_preview);

    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(Typography::font(Typography::Style::callout));
    setTokenColor(m_errorLabel, QPalette::WindowText, DesignTokens::systemRed());
    column->addWidget(m_errorLabel);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    ProminentButton::tint(m_send, DesignTokens::accentGreen().in(this));
    m_send->setAutoDefault(false);
    footer->addWidget(m_send);
    column->addLayout(footer);

    connect(m_search, &QLineEdit::textChanged, this, &FavoriteSendSheet::reload);
    // Stores the conversation's ID rather than its row, since the next reload may move or drop
    // that row.
    connect(m_list, &QListView::clicked, this, [this, rows](const QModelIndex& index) {
        if (index.isValid())
            select(rows->row(index.row()).conversation.convID);
    });
    // The delegate paints the avatars and the rows themselves do not change, so the viewport is
    // told directly to repaint.
    connect(m_avatars, &ConversationAvatarSource::changed, m_list->viewport(), qOverload<>(&QWidget::update));
    connect(m_cancel, &QPushButton::clicked, this, &FavoriteSendSheet::reject);
    connect(m_send, &QPushButton::clicked, this, &FavoriteSendSheet::send);
    // Without a model the sheet still opens: the list stays empty and send() returns at once.
    if (m_model)
        connect(m_model, &AppModel::conversationsChanged, this, &FavoriteSendSheet::reload);
    reload();
}

// Returns copies of the conversations whose title contains the search text in any letter case, in
// the model's order: "an" keeps "Dan" and "Anna". An empty search keeps them all, and a missing
// model gives an empty list.
std::vector<ConversationRecord> FavoriteSendSheet::filteredConversations() const
{
    std::vector<ConversationRecord> kept;
    if (!m_model)
        return kept;
    const QString query = m_search->text();
    for (const ConversationRecord& conversation : m_model->conversations()) {
        if (query.isEmpty() || m_model->conversationTitle(conversation.convID).contains(query, Qt::CaseInsensitive))
            kept.push_back(conversation);
    }
    return kept;
}

bool FavoriteSendSheet::showsEmptyList() const
{
    return m_listStack->currentWidget() == m_empty;
}

// Rebuilds the rows from the current search. The order matters: setRows() clears the selection,
// and only then can markSelection() find the chosen chat in the new rows. The loop uses m_model
// unchecked because filteredConversations() is empty without it.
void FavoriteSendSheet::reload()
{
    std::vector<TargetRows::Row> rows;
    for (const ConversationRecord& conversation : filteredConversations())
        rows.push_back({conversation, m_model->conversationTitle(conversation.convID), m_model->isSelfConversation(conversation.convID)});
    auto* model = static_cast<TargetRows*>(m_list->model());
    // Read now, because the rows are moved away on the next line.
    const bool empty = rows.empty();
    model->setRows(std::move(rows));
    markSelection();
    // The cast gives both branches a common type; a label and a list view pointer have none of
    // their own.
    m_listStack->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty) : m_list);
    refresh();
}

void FavoriteSendSheet::markSelection()
{
    // The choice survives a search that hides it; it shows again when the row does.
    auto* model = static_cast<TargetRows*>(m_list->model());
    for (int row = 0; row < model->rowCount(); ++row) {
        // An unset choice equals no ID, so nothing is highlighted before the first click.
        if (model->row(row).conversation.convID == m_selectedID) {
            m_list->selectionModel()->select(model->index(row), QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
}

void FavoriteSendSheet::select(const ConversationID& conversation)
{
    m_selectedID = conversation;
    markSelection();
    refresh();
}

void FavoriteSendSheet::refresh()
{
    m_cancel->setEnabled(!m_sending);
    // Depends on the stored choice and not on the highlight, so a chosen chat hidden by the search
    // can still be sent to.
    m_send->setEnabled(m_selectedID.has_value() && !m_sending);
    m_send->setText(m_sending ? tr("发送中…") : tr("发送"));
    m_errorLabel->setVisible(m_error.has_value());
    // Appended, not filled in: the error text is shown as it is.
    m_errorLabel->setText(m_error ? tr("发送失败：") + *m_error : QString());
}

void FavoriteSendSheet::send()
{
    if (!m_selectedID || m_sending || !m_model)
        return;
    // Set before runSend(), which runs at once up to its first suspension and may already have
    // reset the flag when it returns.
    m_sending = true;
    m_error.reset();
    refresh();
    runSend(*m_selectedID);
}

// The target is taken by value: a click on another chat during the wait changes m_selectedID, but
// not where this send goes.
QCoro::Task<void> FavoriteSendSheet::runSend(ConversationID target)
{
    QPointer<FavoriteSendSheet> self(this);
    QPointer<AppModel> model = m_model;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> sending = model->sendFavorite(m_favorite, target);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the check on the sheet, so a finished send is announced even if the sheet was
    // destroyed meanwhile. It needs only the model, and tr() is static.
    if (!failure && model)
        model->setBanner(AppModel::Banner::success(tr("已发送")));
    // From here on members are used, which needs a living sheet.
    if (!self)
        co_return;
    if (!failure) {
        self->QDialog::accept();
        co_return;
    }
    // If the model is gone the text is empty but still set, so the failure prefix shows.
    self->m_error = model ? model->userMessage(failure) : QString();
    // The choice is untouched, so after a failure the same chat can be tried again at once.
    self->m_sending = false;
    self->refresh();
}

// Escape and the cancel button both end up here, so neither can dismiss the sheet during a send.
// Success goes through accept() and is not held back.
void FavoriteSendSheet::reject()
{
    if (!m_sending)
        QDialog::reject();
}

void FavoriteSendSheet::closeEvent(QCloseEvent* event)
{
    if (m_sending) {
        event->ignore();
        return;
    }
    // When no send is running, the base class closes the sheet by calling reject().
    QDialog::closeEvent(event);
}

} // namespace tessarin
