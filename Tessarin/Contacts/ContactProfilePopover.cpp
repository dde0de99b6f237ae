/*
 * Shows a popup card for one contact, with its name, remark, tags, shared groups and safety
 * number, and a button that opens the chat. The constructor builds the widgets once; refresh()
 * then fills them from the current contact record, the observed preferences and a few busy flags.
 * Saving or opening a chat sets a flag, clears the error, calls refresh() to lock controls and
 * starts a coroutine, which clears the flag when it ends. The card can be deleted while a
 * coroutine waits, so each one holds a QPointer and tests it before touching the card again.
 */
#include "Tessarin/Contacts/ContactProfilePopover.h"

#include "Tessarin/Contacts/ContactCardRows.h"
#include "Tessarin/Contacts/ContactSharedGroupsSection.h"
#include "Tessarin/Contacts/SafetyNumberView.h"
#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/AppearanceFollower.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/SelectableWrappingText.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/WrappingLabel.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinCore/Text/VisibleName.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {

QStringList ContactProfilePopover::splitTags(const QString& text)
{
    // Takes Western and Chinese commas and semicolons, and line breaks. Empty parts are kept and
    // nothing is trimmed: "a,,b" gives "a", "" and "b", and an empty field gives one empty string,
    // not an empty list.
    static const QRegularExpression separators(QString::fromUtf8("[,，;；\\n]"));
    return text.split(separators, Qt::KeepEmptyParts);
}

// The services are taken as a whole: without an openChat callback the set passed in is replaced by
// the one made for the model, whatever else it holds. The model may be null; the card then shows
// the contact passed in and loads no preferences.
ContactProfilePopover::ContactProfilePopover(AppModel* model, ProfileAvatarStore* avatarStore, ContactRecord contact,
                                             std::function<void()> onOpenChat, ContactsServices services, QWidget* parent)
    : QWidget(parent, Qt::Popup), m_model(model), m_contact(std::move(contact)), m_onOpenChat(std::move(onOpenChat)),
      m_services(services.openChat ? std::move(services) : ContactsServices::forModel(model)), m_preferencesTask(newTask())
{
    setFixedSize(cardWidth, cardHeight);
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, DesignTokens::contentBackground().in(this));
    setPalette(background);
    const ColorToken& primary = DesignTokens::primaryLabel();
    const ColorToken& secondary = DesignTokens::secondaryLabel();
    const QFont small = Typography::systemFont(12);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    m_avatar = new Avatar(avatarStore, m_contact.displayName(), 58, false, m_contact.userID, std::nullopt, true);
    header->addWidget(m_avatar, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(7);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(5);
    // It asks for its text's width, so the star stays right after a short name, and gives way
    // down to a letter's, so a long one wraps instead of pushing the menu button out of the card.
    m_name = new SelectableWrappingText(Typography::systemFont(18, QFont::Medium), primary, cardWidth);
    nameRow->addWidget(m_name, 0, Qt::AlignTop);
    m_star = new QLabel;
    m_star->setPixmap(AppIconImageCache::shared().pixmap(AppIcon::star, AppIconVariant::filled, 12, QColor(255, 204, 0)));
    m_star->setAccessibleName(tr("星标朋友"));
    m_star->setContentsMargins(0, 4, 0, 0);
    nameRow->addWidget(m_star, 0, Qt::AlignTop);
    nameRow->addStretch(1);
    m_more = new QToolButton;
    m_more->setAutoRaise(true);
    m_more->setFixedSize(22, 22);
    setTokenIcon(m_more, AppIcon::ellipsis, AppIconVariant::outline, 15, secondary);
    m_more->setAccessibleName(tr("联系人更多操作"));
    m_more->setToolTip(tr("更多"));
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(m_more);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        menu->addAction(tr("设置备注和标签"), this, &ContactProfilePopover::beginEditing);
        menu->addSeparator();
        const bool starred = m_preferences && m_preferences->starred;
        menu->addAction(starred ? tr("取消星标朋友") : tr("设为星标朋友"), this, &ContactProfilePopover::toggleStar);
    });
    m_more->setMenu(menu);
    nameRow->addWidget(m_more, 0, Qt::AlignTop);
    names->addLayout(nameRow);
    m_username = new SelectableWrappingText(small, secondary, cardWidth);
    names->addWidget(m_username);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(9);
    m_id = new SelectableWrappingText(mono, secondary, cardWidth);
    names->addWidget(m_id);
    header->addLayout(names, 1);
    column->addLayout(header);
    column->addWidget(separatorLine());

    // Remark and tags.
    auto* profile = new QVBoxLayout;
    profile->setSpacing(12);
    profile->addWidget(plainLabel(tr("联系人资料"), Typography::font(Typography::Style::callout), secondary));
    // Two pages share this place: the clickable remark row and the editor for remark and tags.
    // refresh() picks the page from m_editingNote.
    m_remarkStack = new QStackedWidget;
    QHBoxLayout* remarkLine = nullptr;
    m_remarkRow = contactCardRowButton(remarkLine);
    m_remarkRow->setAccessibleName(tr("编辑联系人备注"));
    QLabel* remarkTitle = letClicksThrough(plainLabel(tr("备注"), small, secondary));
    remarkTitle->setFixedWidth(66);
    remarkLine->addWidget(remarkTitle, 0, Qt::AlignTop);
    m_remarkValue = letClicksThrough(new WrappingLabel({}, small, primary));
    remarkLine->addWidget(m_remarkValue, 1, Qt::AlignTop);
    auto* remarkChevron = letClicksThrough(new AppIconView(AppIcon::chevronRight, AppIconVariant::outline, 12));
    remarkLine->addWidget(remarkChevron, 0, Qt::AlignTop);
    connect(m_remarkRow, &QPushButton::clicked, this, &ContactProfilePopover::beginEditing);
    m_remarkStack->addWidget(m_remarkRow);
    m_editor = new QWidget;
    auto* editor = new QVBoxLayout(m_editor);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setSpacing(8);
    editor->addWidget(plainLabel(tr("备注"), small, secondary));
    m_noteField = new QLineEdit;
    m_noteField->setPlaceholderText(tr("添加备注名"));
    m_noteField->setAccessibleName(tr("联系人备注"));
    editor->addWidget(m_noteField);
    editor->addWidget(plainLabel(tr("标签"), small, secondary));
    m_tagsField = new QLineEdit;
    m_tagsField->setPlaceholderText(tr("多个标签用逗号分隔"));
    m_tagsField->setAccessibleName(tr("联系人标签"));
    editor->addWidget(m_tagsField);
    auto* footer = new QHBoxLayout;
    QLabel* note = plainLabel(tr("仅自己可见，同步到自己的其他设备"), Typography::font(Typography::Style::caption), secondary);
    note->setWordWrap(true);
    footer->addWidget(note, 1);
    m_cancel = new QPushButton(tr("取消"));
    m_cancel->setAutoDefault(false);
    footer->addWidget(m_cancel);
    m_save = new QPushButton(tr("保存"));
    m_save->setAutoDefault(false);
    footer->addWidget(m_save);
    editor->addLayout(footer);
    m_remarkStack->addWidget(m_editor);
    m_remarkStack->installEventFilter(this);
    profile->addWidget(m_remarkStack);
    QHBoxLayout* tagsLineLayout = nullptr;
    m_tagsRow = contactCardRowButton(tagsLineLayout);
    m_tagsRow->setAccessibleName(tr("编辑联系人标签"));
    QLabel* tagsTitle = letClicksThrough(plainLabel(tr("标签"), small, secondary));
    tagsTitle->setFixedWidth(66);
    tagsLineLayout->addWidget(tagsTitle, 0, Qt::AlignTop);
    m_tagsValue = letClicksThrough(new WrappingLabel({}, small, primary));
    tagsLineLayout->addWidget(m_tagsValue, 1, Qt::AlignTop);
    auto* tagsChevron = letClicksThrough(new AppIconView(AppIcon::chevronRight, AppIconVariant::outline, 12));
    tagsLineLayout->addWidget(tagsChevron, 0, Qt::AlignTop);
    connect(m_tagsRow, &QPushButton::clicked, this, &ContactProfilePopover::beginEditing);
    m_tagsRow->installEventFilter(this);
    profile->addWidget(m_tagsRow);
    connect(m_noteField, &QLineEdit::returnPressed, this, &ContactProfilePopover::saveNoteAndTags);
    connect(m_tagsField, &QLineEdit::returnPressed, this, &ContactProfilePopover::saveNoteAndTags);
    connect(m_save, &QPushButton::clicked, this, &ContactProfilePopover::saveNoteAndTags);
    // No test for a running save is needed here, as refresh() disables the button meanwhile. The
    // typed text stays in the fields until beginEditing() fills them again.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_editingNote = false;
        refresh();
    });
    column->addLayout(profile);
    column->addWidget(separatorLine());

    // More information: shared groups and the safety number.
    auto* more = new QVBoxLayout;
    more->setSpacing(12);
    more->addWidget(plainLabel(tr("更多信息"), Typography::font(Typography::Style::callout), secondary));
    m_sharedGroups = new ContactSharedGroupsSection(m_services.sharedGroups, m_contact.userID, this);
    connect(m_sharedGroups, &ContactSharedGroupsSection::groupOpened, this, &ContactProfilePopover::openGroup);
    more->addWidget(m_sharedGroups);
    QHBoxLayout* safetyLine = nullptr;
    m_safetyRow = contactCardRowButton(safetyLine);
    m_safetyRow->setAccessibleName(tr("核对安全码"));
    m_safetyIcon = letClicksThrough(new AppIconView(AppIcon::shieldCheck, AppIconVariant::outline, 15));
    safetyLine->addWidget(m_safetyIcon);
    m_safetyText = letClicksThrough(plainLabel({}, small, secondary));
    safetyLine->addWidget(m_safetyText);
    safetyLine->addStretch(1);
    auto* safetyChevron = letClicksThrough(new AppIconView(AppIcon::chevronRight, AppIconVariant::outline, 12));
    safetyLine->addWidget(safetyChevron);
    connect(m_safetyRow, &QPushButton::clicked, this, &ContactProfilePopover::showSafetyNumber);
    more->addWidget(m_safetyRow);
    column->addLayout(more);
    m_errorLabel = plainLabel({}, Typography::font(Typography::Style::caption), DesignTokens::alertRed());
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    outer->addWidget(separatorLine());

    // Send message.
    m_send = new QPushButton;
    m_send->setFlat(true);
    m_send->setAutoDefault(false);
    m_send->setCursor(Qt::PointingHandCursor);
    auto* sendColumn = new QVBoxLayout(m_send);
    sendColumn->setContentsMargins(0, 14, 0, 14);
    sendColumn->setSpacing(5);
    m_sendSpinner = new Spinner(16);
    m_sendSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    sendColumn->addWidget(m_sendSpinner, 0, Qt::AlignHCenter);
    m_sendIcon = letClicksThrough(new AppIconView(AppIcon::chat, AppIconVariant::outline, 21));
    m_sendIcon->setColor(DesignTokens::brandGreen());
    sendColumn->addWidget(m_sendIcon, 0, Qt::AlignHCenter);
    m_sendText = letClicksThrough(plainLabel({}, small, DesignTokens::brandGreen()));
    sendColumn->addWidget(m_sendText, 0, Qt::AlignHCenter);
    // A button takes its height from its own text, which is empty here, so the height of the
    // layout is added up by hand: margin, icon, spacing, one line of text, margin. With a 15 pixel
    // line that makes 69. The icon's 21 is counted because it is larger than the spinner's 16.
    m_send->setMinimumHeight(14 + 21 + 5 + QFontMetrics(small).height() + 14);
    connect(m_send, &QPushButton::clicked, this, &ContactProfilePopover::openChat);
    outer->addWidget(m_send);

    if (m_model)
        connect(m_model, &AppModel::contactsChanged, this, &ContactProfilePopover::refresh);
    // The tertiary shade is the secondary one, lighter: no token follows it on its own, and the
    // card may stay open across a switch between light and dark.
    followAppearance(this, this, [this, remarkChevron, tagsChevron](Appearance) {
        for (AppIconView* chevron : {remarkChevron, tagsChevron})
            chevron->setColor(contactCardTertiary(this));
        // After the labels have taken their own tokens again: the remark and tags values and the
        // safety line are coloured by their state.
        QMetaObject::invokeMethod(this, &ContactProfilePopover::refresh, Qt::QueuedConnection);
    });
    refresh();
    loadPreferences(m_preferencesTask);
    m_sharedGroups->load();
}

ContactProfilePopover::~ContactProfilePopover()
{
    // The loading tasks end with the card, without touching the error line.
    cancelTask(m_preferencesTask);
}

// Prefers the model's record, which can be newer, over the copy the card was opened with. The copy
// serves when there is no model or the contact is not in its list. Returning by value keeps the
// result usable when the list changes.
ContactRecord ContactProfilePopover::currentContact() const
{
    if (m_model) {
        const auto found = m_model->contacts().constFind(m_contact.userID);
        if (found != m_model->contacts().constEnd())
            return *found;
    }
    return m_contact;
}

// Follows the contact's stored preferences while the card lives. Each value received replaces
// m_preferences and redraws the card. The handle is a parameter, so the coroutine still has it to
// test when the card and its members are gone.
QCoro::Task<void> ContactProfilePopover::loadPreferences(TaskHandle task)
{
    QPointer<ContactProfilePopover> self(this);
    if (!m_model)
        co_return;
    std::unique_ptr<ValueObservation<std::optional<ContactPreferences>>> observation;
    try {
        observation = m_model->store().observeContactPreferences(m_contact.userID);
    } catch (const std::exception& error) {
        m_preferencesFailed = true;
        setError(tr("资料设置读取失败：") + m_model->userMessage(error));
        refresh();
        co_return;
    }
    while (observation) {
        // The outer optional is empty when the observation ends, the inner one when there are no
        // preferences for the contact.
        std::optional<std::optional<ContactPreferences>> value = co_await nextValue(*observation, task);
        // Both tests are needed: while the card's destructor runs the QPointer is still set, but
        // the task has been cancelled.
        if (!self || task->isCancelled())
            co_return;
        if (!value) {
            // The last preferences stay in place however the observation ends, so a card that had
            // loaded them stays editable; only a failure is reported.
            const QString failure = observation->failure();
            if (!failure.isEmpty()) {
                self->m_preferencesFailed = true;
                self->setError(tr("资料设置读取失败：") + failure);
                self->refresh();
            }
            co_return;
        }
        self->m_preferences = *value;
        // m_preferences is empty now, which disables the rows and the menu, but the loop goes on
        // and a later value enables them again.
        if (!*value) {
            self->m_preferencesFailed = true;
            self->setError(tr("联系人不存在，无法读取资料设置"));
        }
        self->refresh();
    }
}

// Keeps the message, its label and the label's visibility in step; no message hides the line and
// clears its accessible name. Taking it by value lets refresh() pass m_error itself, which is
// copied before it is moved back.
void ContactProfilePopover::setError(std::optional<QString> message)
{
    m_error = std::move(message);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setAccessibleName(m_error ? tr("操作失败：") + *m_error : QString());
    m_errorLabel->setVisible(m_error.has_value());
}

// Derives the whole card from the current state. It can be called repeatedly, because it starts no
// work and changes no flag, and a changed flag or preference shows only after a call. Empty
// m_preferences means there is nothing to edit yet, so the rows and the menu stay locked.
void ContactProfilePopover::refresh()
{
    const ContactRecord contact = currentContact();
    const QString name = contact.displayName();
    m_avatar->setName(name);
    m_name->setText(labelPreview(name));
    m_star->setVisible(m_preferences && m_preferences->starred);
    m_more->setEnabled(m_preferences && !m_savingNote && !m_savingStar);
    m_username->setText(tr("Tessarin：%1").arg(labelPreview(visibleName(contact.username))));
    m_id->setText(tr("用户 ID：") + contact.userID.hex());

    // The page and the texts must be set before fitRows() at the end, which measures the page on
    // top.
    m_remarkStack->setCurrentWidget(m_editingNote ? m_editor : static_cast<QWidget*>(m_remarkRow));
    const bool hasNote = contact.note.has_value();
    m_remarkValue->setText(hasNote ? visibleName(*contact.note) : tr("添加备注名"));
    setContactCardTextColor(m_remarkValue, hasNote ? DesignTokens::primaryLabel().in(this) : DesignTokens::secondaryLabel().in(this));
    m_remarkRow->setAccessibleDescription(hasNote ? visibleName(*contact.note) : tr("未设置"));
    // A running note save needs no test here, as the editor covers this row and hides the tags row
    // until the save ends.
    m_remarkRow->setEnabled(m_preferences && !m_savingStar);
    m_tagsRow->setVisible(!m_editingNote);
    m_tagsRow->setEnabled(m_preferences && !m_savingStar);
    if (m_preferences) {
        const bool any = !m_preferences->tags.isEmpty();
        m_tagsValue->setText(any ? tagsLine(m_preferences->tags) : tr("添加标签"));
        setContactCardTextColor(m_tagsValue, any ? DesignTokens::primaryLabel().in(this) : DesignTokens::secondaryLabel().in(this));
        m_tagsRow->setAccessibleDescription(tagsLine(m_preferences->tags));
    } else {
        // m_preferencesFailed matters only while there are no preferences: it tells a failed read
        // from one still on its way.
        m_tagsValue->setText(m_preferencesFailed ? tr("暂不可用") : tr("读取中…"));
        setContactCardTextColor(m_tagsValue, DesignTokens::secondaryLabel().in(this));
        m_tagsRow->setAccessibleDescription(tr("未读取"));
    }
    m_noteField->setEnabled(!m_savingNote);
    m_tagsField->setEnabled(!m_savingNote);
    m_cancel->setEnabled(!m_savingNote);
    m_save->setEnabled(!m_savingNote);
    m_save->setText(m_savingNote ? tr("保存中…") : tr("保存"));

    // A changed identity outranks a verification: a contact with both is shown in red as changed,
    // not as verified.
    const bool changed = contact.identityChangedAt.has_value();
    const QColor safety = changed ? DesignTokens::alertRed().in(this) : DesignTokens::secondaryLabel().in(this);
    m_safetyIcon->setIcon(changed ? AppIcon::shieldAlert : AppIcon::shieldCheck, AppIconVariant::outline);
    m_safetyIcon->setColor(safety);
    m_safetyText->setText(changed ? tr("安全码已变更") : contact.verified ? tr("安全码 · 已验证") : tr("核对安全码"));
    setContactCardTextColor(m_safetyText, safety);

    m_sendSpinner->setVisible(m_openingChat);
    m_sendIcon->setVisible(!m_openingChat);
    m_sendText->setText(m_openingChat ? tr("正在打开…") : tr("发消息"));
    m_send->setAccessibleName(m_sendText->text());
    // Opening the chat closes the card, so it has to wait for a running save, whose error would
    // otherwise have nowhere to appear.
    m_send->setEnabled(!m_openingChat && !m_savingNote && !m_savingStar);
    setError(m_error);
    fitRows();
}

void ContactProfilePopover::fitRows()
{
    // A button is as tall as its own text: these are made as tall as the rows they hold at the
    // width they have, so a long remark or many tags wrap onto more lines.
    const auto fit = [](QWidget* box, QWidget* content) {
        const int width = box->width();
        // A width of 0 cannot be wrapped to, so the plain size hint stands in until a resize
        // brings a real one. For a button with a layout, heightForWidth() is answered by that
        // layout, not by the button's text.
        const int height = content->hasHeightForWidth() && width > 0 ? content->heightForWidth(width)
                                                                     : content->sizeHint().height();
        box->setFixedHeight(std::max(height, content->minimumSizeHint().height()));
    };
    // Only the page on top is measured. The stack's own hint covers the larger of both pages and
    // would leave a gap under a short remark.
    fit(m_remarkStack, m_remarkStack->currentWidget());
    fit(m_tagsRow, m_tagsRow);
}

bool ContactProfilePopover::eventFilter(QObject* watched, QEvent* event)
{
    // Only a change of width matters. fitRows() sets fixed heights and so causes resize events of
    // its own; reacting to those would call it again for nothing. The event type is tested before
    // the cast to QResizeEvent.
    if ((watched == m_remarkStack || watched == m_tagsRow) && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->oldSize().width() != static_cast<QWidget*>(watched)->width())
        fitRows();
    return QWidget::eventFilter(watched, event);
}

void ContactProfilePopover::openChat()
{
    // The flag keeps a second click from opening the chat twice. It is set before the coroutine
    // starts, as that may finish without waiting.
    if (m_openingChat)
        return;
    m_openingChat = true;
    setError(std::nullopt);
    refresh();
    runOpenChat();
}

QCoro::Task<void> ContactProfilePopover::runOpenChat()
{
    QPointer<ContactProfilePopover> self(this);
    QCoro::Task<bool> opening = m_services.openChat(m_contact.userID);
    const bool opened = co_await std::move(opening);
    if (!self)
        co_return;
    // The flag is cleared on both paths. On success the callback runs before close(), which leads
    // to the card's deletion, so no refresh() is needed.
    self->m_openingChat = false;
    if (opened) {
        if (self->m_onOpenChat)
            self->m_onOpenChat();
        self->close();
        co_return;
    }
    self->setError(tr("无法打开聊天，请稍后重试。"));
    self->refresh();
}

void ContactProfilePopover::toggleStar()
{
    if (!m_preferences || m_savingStar)
        return;
    // The new value is fixed before the save starts, so a preference arriving meanwhile cannot
    // turn the request round.
    const bool starred = !m_preferences->starred;
    m_savingStar = true;
    setError(std::nullopt);
    refresh();
    runToggleStar(starred);
}

QCoro::Task<void> ContactProfilePopover::runToggleStar(bool starred)
{
    QPointer<ContactProfilePopover> self(this);
    // The model pointer is copied out because m_model goes away with the card, while the error
    // text is built before self is tested.
    QPointer<AppModel> model = m_model;
    std::optional<QString> failure;
    try {
        QCoro::Task<void> saving = m_services.setContactStarred(starred, m_contact.userID);
        co_await std::move(saving);
    } catch (const std::exception& error) {
        failure = model ? model->userMessage(error) : QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (failure)
        self->setError(tr("星标设置失败：") + *failure);
    // The star itself is not changed here; it is drawn from m_preferences, which loadPreferences()
    // updates.
    self->m_savingStar = false;
    self->refresh();
}

void ContactProfilePopover::openGroup(const ConversationID& group)
{
    // Selects the group before the callback runs, so the owner already finds it selected. Nothing
    // is awaited, and the card closes at once.
    if (m_model)
        m_model->setSelectedConversation(group);
    if (m_onOpenChat)
        m_onOpenChat();
    close();
}

void ContactProfilePopover::beginEditing()
{
    if (!m_preferences || m_savingNote || m_savingStar)
        return;
    // Each edit starts from the stored values, so text left by a cancelled one is dropped.
    m_noteField->setText(currentContact().note.value_or(QString()));
    // The separator has to be one that splitTags() knows, in a translation too: "a" and "b" become
    // "a，b" and are split into the same two on saving.
    m_tagsField->setText(m_preferences->tags.join(tr("，")));
    setError(std::nullopt);
    m_editingNote = true;
    refresh();
    m_noteField->setFocus();
}

void ContactProfilePopover::saveNoteAndTags()
{
    // Return in either field comes here as well as the button, so a second save is refused here
    // and not left to the disabled button alone.
    if (m_savingNote || !m_editingNote)
        return;
    m_savingNote = true;
    setError(std::nullopt);
    refresh();
    runSave(m_noteField->text(), splitTags(m_tagsField->text()));
}

QCoro::Task<void> ContactProfilePopover::runSave(QString note, QStringList tags)
{
    QPointer<ContactProfilePopover> self(this);
    QPointer<AppModel> model = m_model;
    std::optional<QString> failure;
    try {
        QCoro::Task<void> saving = m_services.setContactNote(note, tags, m_contact.userID);
        co_await std::move(saving);
    } catch (const std::exception& error) {
        failure = model ? model->userMessage(error) : QString::fromUtf8(error.what());
    }
    // This comes before the test of self, because the change is saved even if the card has closed
    // meanwhile, and the model's contacts need the new remark either way. m_savingNote stays set
    // during the reload, so the editor gives way only after it.
    if (!failure && model)
        co_await model->reloadContacts();
    if (!self)
        co_return;
    // After a failure m_editingNote stays set, so the editor remains open with the typed text for
    // another try.
    if (failure)
        self->setError(tr("备注和标签保存失败：") + *failure);
    else
        self->m_editingNote = false;
    self->m_savingNote = false;
    self->refresh();
}

void ContactProfilePopover::cancelEditing()
{
    // A save that has started is not taken back, so the editor stays until it reports.
    if (m_savingNote)
        return;
    m_editingNote = false;
    refresh();
}

void ContactProfilePopover::showSafetyNumber()
{
    // The sheet belongs to the main window, not to the popover that closes around it.
    QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    // The sheet gets the contact record as it is now. open() returns at once and nothing here
    // waits for a result; WA_DeleteOnClose disposes of the sheet. Without a parent there is no
    // host, and the sheet becomes a window of its own.
    auto* sheet = new SafetyNumberView(m_model, currentContact(), host);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_sheet = sheet;
    sheet->open();
}

void ContactProfilePopover::keyPressEvent(QKeyEvent* event)
{
    // QWidget::keyPressEvent() closes a popup on Escape. While editing, the first Escape therefore
    // ends only the edit and a second one closes the card. During a save cancelEditing() does
    // nothing, but the key is still consumed and the card stays open.
    if (event->key() == Qt::Key_Escape && m_editingNote) {
        cancelEditing();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tessarin
