/*
 * Builds the forwarding dialog and drives its send run, with the selection object as the single
 * source for row marks, texts and button states. Taps and searches go through reload, which
 * rebuilds the row snapshot and then calls refresh for the footer; steps within a run call refresh
 * alone. The preview and the sends are coroutines that may outlive the dialog, so both hold a
 * guarded pointer and test it after waiting. Sending requires a decoded preview. The dialog does
 * not close itself: it calls onCancel or onSent and leaves that to their owner.
 */
#include "Tessarin/Screenshots/Forward/ScreenshotForwardSheet.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/ContentUnavailableView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/PlainText.h"
#include "Tessarin/Design/ProminentButton.h"
#include "Tessarin/Design/SearchField.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Screenshots/Forward/ScreenshotForwardList.h"
#include "Tessarin/Screenshots/Results/ScreenshotImageFile.h"
#include "Tessarin/Screenshots/Results/ScreenshotPictureView.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// Default sender when the caller supplies none. It holds the model weakly; a model that is gone by
// the time of a send yields false, which the run records as an ordinary failure.
ScreenshotForwardSheet::Send modelSend(QPointer<AppModel> model)
{
    return [model](QUrl url, ConversationID to) -> QCoro::Task<bool> {
        if (!model)
            co_return false;
        QCoro::Task<bool> sending = model->sendAttachment(std::move(url), to);
        const bool sent = co_await std::move(sending);
        co_return sent;
    };
}

QPushButton* button(const QString& title)
{
    auto* b = new QPushButton(title);
    // Push buttons in a QDialog are auto-default unless told otherwise, so a focused cancel button
    // would take over the Return key. Turning it off leaves that key to the send button, made the
    // default further down.
    b->setAutoDefault(false);
    return b;
}

} // namespace

ScreenshotForwardSheet::ScreenshotForwardSheet(AppModel* model, ProfileAvatarStore* avatarStore, QUrl url,
                                               std::function<void()> onCancel, std::function<void()> onSent, Send send,
                                               QWidget* parent)
    : QDialog(parent), m_model(model), m_url(std::move(url)), m_onCancel(std::move(onCancel)), m_onSent(std::move(onSent)),
      m_sendFile(send ? std::move(send) : modelSend(model)),
      m_selection([model = QPointer<AppModel>(model)](const ConversationID& id) {
          // Reached when the selection has no remembered name for a conversation. The guarded
          // pointer lets names still be asked for after the model is destroyed; they then come
          // back empty.
          return model ? model->conversationTitle(id) : QString();
      }),
      m_avatars(new ConversationAvatarSource(model, avatarStore, this)), m_previewArea(new QStackedWidget),
      m_picture(new ScreenshotPictureView(0)), m_unreadable(new ContentUnavailableView(tr("截图无法读取"), AppIcon::photoAlert)),
      m_search(new SearchField({15, &DesignTokens::panelBackground(), 5, tr("搜索会话"), tr("搜索转发会话"), {}})),
      m_listStack(new QStackedWidget), m_list(new QListView), m_rows(new ScreenshotForwardRows(this)), m_empty(new QLabel),
      m_failure(new QLabel), m_statusStack(new QStackedWidget), m_status(new QLabel), m_progressSpinner(new Spinner(12)),
      m_progress(new QLabel), m_cancel(button(tr("取消"))), m_send(button(tr("发送")))
{
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);
    setWindowTitle(tr("转发截图"));
    // Colours as tokens: a sheet open while the appearance switches would keep resolved ones.
    const ColorToken& secondary = DesignTokens::secondaryLabel();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QLabel* title = plainLabel(tr("转发截图"), Typography::font(Typography::Style::headline), DesignTokens::primaryLabel());
    title->setAlignment(Qt::AlignCenter);
    title->setContentsMargins(0, 18, 0, 18);
    column->addWidget(title);
    column->addWidget(separatorLine());

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    auto* previewColumn = new QVBoxLayout;
    previewColumn->setContentsMargins(18, 18, 18, 18);
    previewColumn->setSpacing(12);
    m_picture->setAccessibleName(tr("待转发的截图预览"));
    m_previewArea->addWidget(m_picture);
    m_previewArea->addWidget(m_unreadable);
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new Spinner(16), 0, Qt::AlignCenter);
    m_previewArea->addWidget(loading);
    // The spinner page stays up until loadPreview switches to the picture or the unreadable
    // notice.
    m_previewArea->setCurrentWidget(loading);
    previewColumn->addWidget(m_previewArea, 1);
    QLabel* caption = plainLabel(tr("截图"), Typography::font(Typography::Style::callout), secondary);
    previewColumn->addWidget(caption, 0, Qt::AlignHCenter);
    auto* previewHolder = new QWidget;
    previewHolder->setFixedWidth(228);
    previewHolder->setLayout(previewColumn);
    body->addWidget(previewHolder);
    body->addWidget(separatorLine(Qt::Vertical));

    auto* listColumn = new QVBoxLayout;
    listColumn->setContentsMargins(16, 16, 16, 16);
    listColumn->setSpacing(10);
    listColumn->addWidget(m_search);
    listColumn->addWidget(plainLabel(tr("选择接收会话"), Typography::font(Typography::Style::caption), secondary));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new ScreenshotForwardRowDelegate(m_avatars, m_list));
    // Ticks live in m_selection and are copied into the rows by reload; the view's own selection
    // would be a second, competing state.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and reuse the size for the others, so the delegate has to give
    // every row the same height.
    m_list->setUniformItemSizes(true);
    m_list->setAccessibleName(tr("选择接收会话"));
    QPalette clear = m_list->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(clear);
    m_listStack->addWidget(m_list);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setFont(Typography::font(Typography::Style::callout));
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty->setContentsMargins(0, 24, 0, 24);
    setTokenColor(m_empty, QPalette::WindowText, secondary);
    m_listStack->addWidget(m_empty);
    listColumn->addWidget(m_listStack, 1);
    body->addLayout(listColumn, 1);
    column->addLayout(body, 1);
    column->addWidget(separatorLine());

    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(10);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setFont(Typography::font(Typography::Style::caption));
    // Caps the message at three lines of its own font, so the font must be set first: a line
    // spacing of 15 gives at most 45. Names cut off by the cap can still be read in the tooltip
    // that refresh sets.
    m_failure->setMaximumHeight(QFontMetrics(m_failure->font()).lineSpacing() * 3);
    QPalette red = m_failure->palette();
    red.setColor(QPalette::WindowText, DesignTokens::danger().in(this));
    m_failure->setPalette(red);
    footer->addWidget(m_failure);
    auto* actions = new QHBoxLayout;
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(Typography::font(Typography::Style::caption));
    setTokenColor(m_status, QPalette::WindowText, secondary);
    m_statusStack->addWidget(m_status);
    auto* progressRow = new QWidget;
    auto* progressLayout = new QHBoxLayout(progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(6);
    progressLayout->addWidget(m_progressSpinner);
    m_progress->setTextFormat(Qt::PlainText);
    m_progress->setFont(Typography::font(Typography::Style::caption));
    progressLayout->addWidget(m_progress, 1);
    // The order of these pages matters: refresh selects them by index, 0 for the status text and 1
    // for this progress row.
    m_statusStack->addWidget(progressRow);
    actions->addWidget(m_statusStack, 1);
    actions->addWidget(m_cancel);
    m_send->setDefault(true);
    ProminentButton::tint(m_send, DesignTokens::accent().in(this));
    actions->addWidget(m_send);
    footer->addLayout(actions);
    column->addLayout(footer);

    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, &ScreenshotForwardSheet::reload);
    // The clicked position is turned into a conversation ID at once, because a later reload may
    // put another conversation in the same row.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            toggle(m_rows->row(index.row()).conversation.convID);
    });
    connect(m_avatars, &ConversationAvatarSource::changed, m_list->viewport(), qOverload<>(&QWidget::update));
    connect(m_cancel, &QPushButton::clicked, this, &ScreenshotForwardSheet::cancel);
    connect(m_send, &QPushButton::clicked, this, &ScreenshotForwardSheet::send);
    if (m_model) {
        connect(m_model, &AppModel::conversationsChanged, this, &ScreenshotForwardSheet::reload);
        connect(m_model, &AppModel::contactsChanged, this, &ScreenshotForwardSheet::reload);
    }
    // Fills the list and footer before the preview arrives. The send button starts out disabled,
    // as no image is loaded yet.
    reload();
    // Called last because the coroutine starts running right here and ends by switching the
    // preview pages built above. Its task is not kept; the coroutine carries on by itself.
    loadPreview();
}

ScreenshotForwardSheet::~ScreenshotForwardSheet() = default;

std::vector<ConversationRecord> ScreenshotForwardSheet::filteredConversations() const
{
    std::vector<ConversationRecord> kept;
    if (!m_model)
        return kept;
    // Surrounding spaces are dropped, so a search of blanks alone keeps the full list, and " ann "
    // finds a title containing "Ann".
    const QString query = m_search->lineEdit()->text().trimmed();
    for (const ConversationRecord& conversation : m_model->conversations()) {
        if (query.isEmpty() || m_model->conversationTitle(conversation.convID).contains(query, Qt::CaseInsensitive))
            kept.push_back(conversation);
    }
    return kept;
}

bool ScreenshotForwardSheet::showsEmptyLine() const { return m_listStack->currentWidget() == m_empty; }

bool ScreenshotForwardSheet::canSend() const
{
    // Ticks are tested rather than pending recipients. After everything ticked was delivered the
    // button therefore stays enabled, and pressing it takes the finishing path in send.
    return !m_selection.isSending() && !m_selection.selectedIDs().isEmpty() && previewLoaded();
}

// Rows are copies of the state at this moment, so a change to ticks, results or the running flag
// reaches the list only through another call.
void ScreenshotForwardSheet::reload()
{
    std::vector<ScreenshotForwardRows::Row> rows;
    for (const ConversationRecord& conversation : filteredConversations()) {
        const ConversationID& id = conversation.convID;
        // Using m_model unchecked is fine inside the loop, since filteredConversations returns
        // nothing without a model. The last value tells whether the row can be tapped and repeats
        // the conditions toggle checks; keep the two in step.
        rows.push_back({conversation, m_model->conversationTitle(id), m_model->isSelfConversation(id), m_selection.isSelected(id),
                        m_selection.isSent(id), m_selection.isFailed(id), !m_selection.isSending() && !m_selection.isSent(id)});
    }
    // Read before the rows are moved away on the next line.
    const bool empty = rows.empty();
    m_rows->setRows(std::move(rows));
    // Tells an empty model from a search without hits, so the user knows whether changing the
    // query could help.
    const bool none = !m_model || m_model->conversations().empty();
    m_empty->setText(none ? tr("暂无可转发的会话") : tr("没有匹配的会话"));
    m_listStack->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty) : m_list);
    refresh();
}

void ScreenshotForwardSheet::refresh()
{
    const QString failure = m_selection.failureLine();
    m_failure->setVisible(!failure.isEmpty());
    m_failure->setText(failure);
    setPlainToolTip(m_failure, m_selection.failedNames());
    // Follows the current recipient, not the running flag, so the progress row appears once
    // beginSending has supplied a name to show.
    const bool progress = m_selection.sendingTo().has_value();
    m_progress->setText(m_selection.progressText());
    m_status->setText(m_selection.statusText());
    m_statusStack->setCurrentIndex(progress ? 1 : 0);
    // After one successful send there is nothing left to call off for that recipient, so the
    // button offers to close instead.
    m_cancel->setText(m_selection.successfulIDs().isEmpty() ? tr("取消") : tr("关闭"));
    m_cancel->setEnabled(!m_selection.isSending());
    m_send->setText(m_selection.sendButtonTitle());
    m_send->setEnabled(canSend());
}

void ScreenshotForwardSheet::toggle(const ConversationID& id)
{
    // The selection refuses the first two cases itself; testing them here also avoids a needless
    // list rebuild.
    if (m_selection.isSending() || m_selection.isSent(id) || !m_model)
        return;
    m_selection.toggle(id, m_model->conversationTitle(id));
    reload();
}

void ScreenshotForwardSheet::send()
{
    if (!canSend())
        return;
    // canSend has ensured that something is ticked, so an empty list here means all of it was
    // already delivered and the press just ends the presentation.
    const QList<ConversationID> pending = m_selection.pendingIDs();
    if (pending.isEmpty()) {
        if (m_onSent)
            m_onSent();
        return;
    }
    // The running flag goes up before reload so that the rebuilt rows and both buttons are locked
    // before the first send starts.
    m_selection.beginRun();
    reload();
    runSends(pending);
}

// Sends strictly one after another, waiting for each answer. The recipients are taken by value
// because the list must live in the coroutine's frame across the waits; a reference to send's
// local would dangle.
QCoro::Task<void> ScreenshotForwardSheet::runSends(QList<ConversationID> recipients)
{
    QPointer<ScreenshotForwardSheet> self(this);
    // Copies of the sender and the URL belong to this coroutine, so a send in flight does not lose
    // its callable or its captures if the sheet is destroyed meanwhile.
    const Send sendFile = m_sendFile;
    const QUrl url = m_url;
    for (const ConversationID& id : recipients) {
        self->m_selection.beginSending(id);
        self->refresh();
        bool sent = false;
        // A sender that throws, at the call or while awaited, counts as a failed send for this
        // recipient, and the loop goes on to the next one.
        try {
            QCoro::Task<bool> sending = sendFile(url, id);
            sent = co_await std::move(sending);
        } catch (...) {
            sent = false;
        }
        // A sheet that went away with its window ends the run with it.
        if (!self)
            co_return;
        self->m_selection.noteResult(id, sent);
    }
    // The run is ended before reload, otherwise the rows and buttons would be rebuilt in their
    // locked state.
    self->m_selection.endRun();
    self->reload();
    emit self->runFinished();
    // Checked again because a runFinished listener may have deleted the sheet. With three
    // recipients and one failure, one is still pending, so onSent is not called and the sheet
    // stays open for a retry. The callback comes last, as it may end the sheet.
    if (self && self->m_selection.pendingIDs().isEmpty() && self->m_onSent)
        self->m_onSent();
}

void ScreenshotForwardSheet::cancel()
{
    // The disabled button is not the sole way in: reject and closeEvent also lead here, and this
    // test keeps them from ending the presentation during a run.
    if (m_selection.isSending())
        return;
    if (m_onCancel)
        m_onCancel();
}

// QDialog calls this for the Escape key. The base version is left out on purpose of the flow in
// cancel: calling it would hide the dialog even in the middle of a run.
void ScreenshotForwardSheet::reject()
{
    cancel();
}

void ScreenshotForwardSheet::closeEvent(QCloseEvent* event)
{
    // The window's own close is the cancel button; its presenter closes the sheet.
    event->ignore();
    cancel();
}

QCoro::Task<void> ScreenshotForwardSheet::loadPreview()
{
    QPointer<ScreenshotForwardSheet> self(this);
    QCoro::Task<QImage> reading = ScreenshotImageFile::load(m_url.toLocalFile());
    QImage image = co_await std::move(reading);
    if (!self)
        co_return;
    self->m_preview = std::move(image);
    // Kept apart from a missing image, since m_preview is also null while the file is still being
    // read. A null result is what marks the file as unreadable.
    self->m_previewFailed = self->m_preview.isNull();
    self->m_picture->setImage(self->m_preview);
    self->m_previewArea->setCurrentWidget(self->m_previewFailed ? static_cast<QWidget*>(self->m_unreadable) : self->m_picture);
    // Conversations may have been ticked during loading; this is where the send button becomes
    // available for them.
    self->refresh();
    emit self->previewReady();
}

} // namespace tessarin
