/*
 * Shows and edits the draft of one conversation and hands what the user does back to the page
 * through the Actions callbacks. State runs both ways: the page pushes text, attachments, uploads
 * and voice mode in through the setters, while signals from the editor and the strip are copied
 * into members before the page's callback runs. Those members then decide whether sending is
 * possible. The editor's height belongs to the viewport, except during a drag on the resize
 * handle, when a local height overrides it until release stores the result in the preferences and
 * the viewport.
 */
#include "Tessarin/Chat/Conversation/Composer.h"

#include "Tessarin/Chat/Composer/ComposerAttachmentStrip.h"
#include "Tessarin/Chat/Conversation/ChatViewport.h"
#include "Tessarin/Chat/Conversation/ConversationOrders.h"
#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/CachedSectionView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Design/Emoji/EmojiPicker.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Voice/ComposerToolButton.h"
#include "Tessarin/Voice/VoiceMessageControls.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tessarin {

namespace {

// The thin strip along the composer's top edge that drags the editor taller or shorter.
class ResizeHandle : public QWidget {
public:
    explicit ResizeHandle(Composer* composer) : QWidget(composer), m_composer(composer)
    {
        setAttribute(Qt::WA_Hover);
        setAccessibleName(Composer::tr("调整输入框高度"));
    }

protected:
    void enterEvent(QEnterEvent*) override { m_composer->updateResizeCursor(true); }
    void leaveEvent(QEvent*) override { m_composer->updateResizeCursor(false); }
    // Positions are global because the handle itself moves when the composer changes height; local
    // coordinates would shift under a pointer that stands still.
    void mousePressEvent(QMouseEvent* event) override { m_start = event->globalPosition().y(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Movement under one pixel is ignored, so a plain click leaves no dragged height behind.
        // The distance is the total since the press, negative when moving up.
        if (m_start && std::abs(event->globalPosition().y() - *m_start) >= 1)
            m_composer->dragChanged(event->globalPosition().y() - *m_start);
    }
    // Runs after a plain click too; dragEnded() then finds no dragged height and stores nothing.
    void mouseReleaseEvent(QMouseEvent*) override
    {
        m_start.reset();
        m_composer->dragEnded();
    }

private:
    // The handle is a child of this composer and is destroyed with it, so the plain pointer does
    // not outlive its target.
    Composer* m_composer;
    // Global y of the press; empty while no drag is running.
    std::optional<double> m_start;
};

// Makes a stored or dragged height usable: 20 becomes 34, 200 stays 200, and NaN or infinity
// becomes 90. No upper limit is applied here.
double sanitized(double height)
{
    return std::isfinite(height) ? std::max(height, Composer::minimumEditorHeight) : 90.0;
}

} // namespace

// Most child widgets are created without a parent and get one when the layouts below take them in.
// m_uploadRows is built on m_uploadList, so the list has to stay declared before it in the class.
// Without preferences the emoji lists use a QSettings owned by the composer.
Composer::Composer(ChatViewport* viewport, AppPreferences* preferences, const SectionActivity* activity, QWidget* parent)
    : QWidget(parent), m_viewport(viewport), m_preferences(preferences), m_activity(activity),
      m_uploadList(new QWidget), m_uploadRows(new QVBoxLayout(m_uploadList)), m_strip(new ComposerAttachmentStrip),
      m_stripDivider(new QWidget), m_editor(new MessageEditor), m_toolRow(new QWidget), m_recordingStrip(new QWidget),
      m_voiceControls(new VoiceMessageControls), m_resizeHandle(new ResizeHandle(this)),
      m_emojiLists(new EmojiListStore(preferences ? preferences->settings() : new QSettings(this), this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 6, 8, 8);
    outer->setSpacing(0);
    m_uploadRows->setContentsMargins(14, 6, 14, 4);
    m_uploadRows->setSpacing(4);
    outer->addWidget(m_uploadList);
    outer->addWidget(m_strip);
    m_stripDivider->setFixedHeight(1);
    outer->addWidget(m_stripDivider);
    auto* editorRow = new QHBoxLayout;
    editorRow->setContentsMargins(10, 6, 10, 0);
    editorRow->addWidget(m_editor);
    outer->addLayout(editorRow);
    outer->addWidget(m_toolRow);
    auto* recording = new QHBoxLayout(m_recordingStrip);
    recording->setContentsMargins(12, 4, 12, 4);
    recording->addWidget(m_voiceControls);
    outer->addWidget(m_recordingStrip);
    // These parts start hidden and appear when the page hands in a recording, uploads or
    // attachments.
    m_recordingStrip->hide();
    m_uploadList->hide();
    m_strip->hide();
    m_stripDivider->hide();
    // The handle became a child before the layouts added the other widgets, which therefore lie
    // above it. Without raising it, they would take the mouse events where they overlap it.
    m_resizeHandle->raise();

    connectEditor();
    if (m_viewport)
        connect(m_viewport, &ChatViewport::editorHeightChanged, this, &Composer::refreshEditorHeight);
    if (m_preferences) {
        connect(m_preferences, &AppPreferences::valuesChanged, this, [this](const AppPreferenceValues& previous) {
            // The height is applied only when it really changed, so changing another preference
            // does not reset the height requested from the viewport.
            if (previous.composerEditorHeight != m_preferences->values().composerEditorHeight)
                applyPreferredHeight(m_preferences->values().composerEditorHeight);
            m_editor->setSendKey(m_preferences->values().sendKey);
            refreshSendButton();
        });
        // The signal reports later changes; the values already present have to be applied once by
        // hand.
        m_editor->setSendKey(m_preferences->values().sendKey);
        applyPreferredHeight(m_preferences->values().composerEditorHeight);
    }
    rebuildToolRow();
    refreshEditorHeight();
}

// The override cursor belongs to the whole application. If the composer went away while hovered,
// the resize cursor would stay.
Composer::~Composer() { releaseResizeCursor(); }

// Which tool buttons exist depends on which callbacks are set, so new actions need a new row.
void Composer::setActions(Actions actions)
{
    m_actions = std::move(actions);
    rebuildToolRow();
}

void Composer::connectEditor()
{
    connect(m_editor, &MessageEditor::sendRequested, this, &Composer::send);
    connect(m_editor, &MessageEditor::mentionMove, this, [this](int step) {
        if (m_actions.onMentionMove)
            m_actions.onMentionMove(step);
    });
    connect(m_editor, &MessageEditor::mentionSelect, this, [this] {
        if (m_actions.onMentionSelect)
            m_actions.onMentionSelect();
    });
    connect(m_editor, &MessageEditor::mentionDismiss, this, [this] {
        if (m_actions.onMentionDismiss)
            m_actions.onMentionDismiss();
    });
    connect(m_editor, &MessageEditor::inputActivity, this, [this](bool typing) {
        if (m_actions.onInputActivity)
            m_actions.onInputActivity(typing);
    });
    connect(m_editor, &MessageEditor::textEdited, this, [this](const QString& text) {
        // Stored before the page is told, so a callback that asks for text() or sendDisabled()
        // sees the new draft.
        m_text = text;
        refreshSendButton();
        if (m_actions.onTextChanged)
            m_actions.onTextChanged(text);
    });
    connect(m_editor, &MessageEditor::focusedChanged, this, [this](bool focused) {
        m_focused = focused;
        if (m_actions.onFocusChanged)
            m_actions.onFocusChanged(focused);
    });
    connect(m_editor, &MessageEditor::dictationUnavailable, this, &Composer::showDictationUnavailable);
    // The result is false when the page has set no handler, and otherwise whatever the page's
    // handler returns.
    m_editor->setOnReceiveFiles([this](const QList<QUrl>& urls) {
        return m_actions.onReceiveFiles && m_actions.onReceiveFiles(urls);
    });
    m_editor->setOnBackspaceAtStart([this] { return removeAttachmentsOnBackspace(); });
    // A change made in the strip takes the same path as one from the page, which also updates the
    // divider and the send button. The page is told last, when the composer already holds the new
    // draft.
    connect(m_strip, &ComposerAttachmentStrip::draftChanged, this, [this](const ComposerAttachmentDraft& draft) {
        setAttachments(draft);
        if (m_actions.onAttachmentsChanged)
            m_actions.onAttachmentsChanged(draft);
    });
    connect(m_strip, &ComposerAttachmentStrip::pasteRequested, this, [this] {
        if (m_actions.onPasteFiles)
            m_actions.onPasteFiles();
    });
    connect(m_strip, &ComposerAttachmentStrip::copiedToPasteboard, this, [this](const QList<QUrl>& files) {
        if (m_actions.onFilesCopied)
            m_actions.onFilesCopied(files);
    });
}

void Composer::rebuildToolRow()
{
    // A widget accepts a new layout only after the old one is gone. Deleting a layout leaves its
    // widgets alive, so the buttons are deleted separately.
    delete m_toolRow->layout();
    // Direct children only: nested ones are destroyed with their parents, and a recursive list
    // would delete them twice.
    qDeleteAll(m_toolRow->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    m_sendButton = nullptr;
    auto* row = new QHBoxLayout(m_toolRow);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(4);
    auto* emoji = new ComposerToolButton(tr("表情"), AppIcon::emoji);
    connect(emoji, &QAbstractButton::clicked, this, &Composer::toggleEmojiPanel);
    row->addWidget(emoji);
    m_emojiButton = emoji;
    // The button exists only if the callback does, and setActions() rebuilds the row with any new
    // set. That is why the click calls it without a check, here and for the screenshot and
    // recording buttons.
    if (m_actions.onPickFile) {
        auto* file = new ComposerToolButton(tr("发送文件"), AppIcon::folder);
        file->setToolTip(tr("发送文件（也可以直接把文件拖进聊天区）"));
        connect(file, &QAbstractButton::clicked, this, [this] { m_actions.onPickFile(); });
        row->addWidget(file);
    }
    if (m_actions.onScreenshot) {
        auto* shot = new ComposerToolButton(tr("截图"), AppIcon::screenshot);
        connect(shot, &QAbstractButton::clicked, this, [this] { m_actions.onScreenshot(); });
        row->addWidget(shot);
        auto* options = new QToolButton;
        options->setAutoRaise(true);
        options->setFixedSize(20, 32);
        options->setAccessibleName(tr("截图选项"));
        setTokenIcon(options, AppIcon::chevronDown, AppIconVariant::outline, 10, DesignTokens::secondaryLabel());
        options->setPopupMode(QToolButton::InstantPopup);
        // The chevron is the mark; the style's own arrow would be a second one.
        options->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        auto* menu = new QMenu(options);
        // The menu depends on onScreenshot alone, so its two entries check their own callbacks
        // when chosen.
        menu->addAction(tr("隐藏窗口截图"), this, [this] {
            if (m_actions.onHiddenScreenshot)
                m_actions.onHiddenScreenshot();
        });
        menu->addSeparator();
        menu->addAction(tr("设置"), this, [this] {
            if (m_actions.onScreenshotSettings)
                m_actions.onScreenshotSettings();
        });
        options->setMenu(menu);
        row->addWidget(options);
    }
    auto* dictation = new ComposerToolButton(tr("语音输入文字"), AppIcon::mic);
    connect(dictation, &QAbstractButton::clicked, this, &Composer::requestDictation);
    row->addWidget(dictation);
    row->addStretch(1);
    if (m_actions.onStartRecording) {
        auto* voice = new ComposerToolButton(tr("发送语音消息"), AppIcon::waveformCircle);
        connect(voice, &QAbstractButton::clicked, this, [this] { m_actions.onStartRecording(); });
        row->addWidget(voice);
    }
    m_sendButton = new QPushButton(tr("发送"));
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_sendButton->setFixedSize(48, 28);
    m_sendButton->setFont(Typography::systemFont(12));
    m_sendButton->setCursor(Qt::PointingHandCursor);
    connect(m_sendButton, &QPushButton::clicked, this, &Composer::send);
    row->addWidget(m_sendButton);
    // A new button knows nothing of the current draft; its enabled state, colours and tooltip are
    // set here.
    refreshSendButton();
}

// Derives the button's whole look from the draft and the send key. Call it after any change to
// m_text, m_attachments or the send key.
void Composer::refreshSendButton()
{
    if (!m_sendButton)
        return;
    const bool disabled = sendDisabled();
    m_sendButton->setEnabled(!disabled);
    QColor text = disabled ? DesignTokens::secondaryLabel().in(this) : QColor(Qt::white);
    // The alpha travels in the style sheet as the first two digits of the #AARRGGBB colour: 0.55
    // becomes 8c.
    if (disabled)
        text.setAlphaF(0.55f);
    const QColor fill = disabled ? DesignTokens::incomingBubble().in(this) : QColor::fromRgbF(0.071f, 0.667f, 0.471f);
    // The page refreshes the composer on every change of its conversation (each page of older
    // messages among them): setting even the same style sheet parses it and polishes the button.
    const QString sheet = QStringLiteral("QPushButton { border: none; border-radius: 6px; background: %1; color: %2; }")
                              .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb));
    if (m_sendButton->styleSheet() != sheet)
        m_sendButton->setStyleSheet(sheet);
    m_sendButton->setToolTip(sendToolTip(commandReturn()));
}

// False without preferences, which gives the tooltip for plain Return.
bool Composer::commandReturn() const
{
    return m_preferences && m_preferences->values().sendKey == MessageSendKey::commandReturn;
}

QString Composer::sendToolTip(bool commandReturn)
{
    return commandReturn ? tr("Ctrl+Return 发送，Return 换行") : tr("Return 发送，Shift+Return 换行");
}

void Composer::setText(const QString& text)
{
    m_text = text;
    // The page may hand back the text the user has just typed. The editor already holds it then,
    // and replacing it would throw the cursor from the middle of the text to its end.
    if (m_editor->text() != text) {
        // The page changes the draft only as a whole (loading, a picked mention, clearing):
        // typing goes on at its end.
        m_editor->setText(text);
        m_editor->moveCursor(QTextCursor::End);
    }
    refreshSendButton();
}

void Composer::setFocused(bool focused)
{
    // Passing false only records the state; it does not take the focus away from the editor.
    m_focused = focused;
    if (focused && !m_editor->hasFocus())
        m_editor->setFocused(true);
}

void Composer::setAttachments(const ComposerAttachmentDraft& attachments)
{
    m_attachments = attachments;
    m_strip->setDraft(attachments);
    m_strip->setVisible(!attachments.items.isEmpty());
    m_stripDivider->setVisible(!attachments.items.isEmpty());
    // Attachments alone are enough to send, so the button can change without any edit of the text.
    refreshSendButton();
}

void Composer::setUploads(const QMap<QString, double>& uploads)
{
    // Skips the rebuild when neither the values nor the needed visibility changed. isHidden()
    // reports an explicit hide, whereas isVisible() would also be false while a parent is hidden
    // and would force needless rebuilds.
    if (uploads == m_uploads && !m_uploadList->isHidden() == !uploads.isEmpty())
        return;
    m_uploads = uploads;
    // takeAt() hands over the layout item but not its widget, so both are deleted.
    while (QLayoutItem* item = m_uploadRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& [name, progress] : ConversationOrders::uploadRows(uploads)) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* label = new QLabel;
        // File names are shown literally; with automatic detection a name containing markup could
        // be rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setFont(Typography::font(Typography::Style::caption2));
        // The font must be set before this line, because its metrics decide where the name is cut
        // at 220 pixels. Cutting the middle keeps the start and the extension readable.
        label->setText(label->fontMetrics().elidedText(name, Qt::ElideMiddle, 220));
        label->setObjectName(QStringLiteral("uploadName"));
        auto* bar = new QProgressBar;
        bar->setRange(0, 1000);
        // 0.375 fills 375 of 1000 steps and 1.2 counts as 1. The finite check comes first because
        // clamping does not remove a NaN, and converting one to int is undefined.
        bar->setValue(std::isfinite(progress) ? int(std::clamp(progress, 0.0, 1.0) * 1000) : 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        auto* status = new QLabel(uploadStatusText(progress));
        status->setObjectName(QStringLiteral("uploadStatus"));
        status->setFont(Typography::font(Typography::Style::caption2));
        status->setFixedWidth(42);
        status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(label);
        line->addWidget(bar, 1);
        line->addWidget(status);
        m_uploadRows->addWidget(row);
    }
    m_uploadList->setVisible(!uploads.isEmpty());
}

// Reads the labels back by object name, so a long file name comes out shortened as displayed. It
// relies on setUploads() giving each row both named labels; renaming one there would make the
// lookup return null.
QStringList Composer::uploadRowTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_uploadRows->count(); ++i) {
        QWidget* row = m_uploadRows->itemAt(i)->widget();
        texts.append(row->findChild<QLabel*>(QStringLiteral("uploadName"))->text() + QLatin1Char(' ')
                     + row->findChild<QLabel*>(QStringLiteral("uploadStatus"))->text());
    }
    return texts;
}

QString Composer::uploadStatusText(double progress)
{
    if (!(progress > 0))
        return tr("加密中"); // also a progress that is not a number
    // The fraction is cut off, not rounded: 0.999 gives 99%, and 0.005 gives 0% although
    // encryption already counts as finished. Anything above 1 gives 100%.
    const double clamped = std::isfinite(progress) ? std::min(progress, 1.0) : 1.0;
    return QString::number(int(clamped * 100)) + QLatin1Char('%');
}

// Swaps the tool row for the recording strip and locks the editor, keeping the draft. The two
// callbacks look up m_actions when they run, so they follow a later setActions().
void Composer::setVoiceState(bool voiceMode, bool isStarting, const QString& label, double level)
{
    m_voiceMode = voiceMode;
    m_editor->setEditable(!voiceMode);
    m_toolRow->setVisible(!voiceMode);
    m_recordingStrip->setVisible(voiceMode);
    m_voiceControls->setInputs({isStarting, label, level,
                                [this] {
                                    if (m_actions.onCancelRecording)
                                        m_actions.onCancelRecording();
                                },
                                [this] {
                                    if (m_actions.onSendRecording)
                                        m_actions.onSendRecording();
                                }});
}

void Composer::setMentionPickerVisible(bool visible)
{
    m_mentionPickerVisible = visible;
    m_editor->setMentionPickerVisible(visible);
}

// Text made of spaces or line breaks counts as empty; one attachment is enough without text.
bool Composer::sendDisabled() const { return m_text.trimmed().isEmpty() && m_attachments.items.isEmpty(); }

void Composer::send()
{
    // The editor's send key arrives here without passing the button, so the button's disabled
    // state is not enough and the conditions are checked again.
    if (m_voiceMode || sendDisabled() || !m_actions.onSend)
        return;
    // Nothing is cleared here; the draft stays until the page hands in new text and attachments.
    m_actions.onSend();
}

void Composer::toggleEmojiPanel()
{
    // A panel that is still known is closed, so a second press acts as the off switch. The pointer
    // is dropped when the panel is destroyed, not in this branch.
    if (m_emojiPopover) {
        m_emojiPopover->close();
        return;
    }
    auto* picker = EmojiPicker::inPopup(*m_emojiLists, this);
    QWidget* popover = picker->window();
    connect(picker, &EmojiPicker::selected, this, &Composer::insertEmoji);
    m_emojiPopover = popover;
    connect(popover, &QObject::destroyed, this, [this, popover] {
        // The comparison keeps the late destruction of an earlier panel from clearing the pointer
        // to a newer one.
        if (m_emojiPopover == popover)
            m_emojiPopover = nullptr;
    });
    // Above the emoji button, centred on it, kept on the button's screen.
    QWidget* anchor = m_emojiButton ? m_emojiButton : this;
    // The panel is a window of its own, so its position is worked out in screen coordinates.
    const QPoint top = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
    popover->move(top.x() - EmojiPicker::panelWidth / 2, top.y() - EmojiPicker::panelHeight - 6);
    popover->show();
}

void Composer::insertEmoji(const QString& symbol)
{
    // The fresh id makes two choices of the same emoji two distinct insertions.
    m_editor->setInsertion(EditorInsertion{QUuid::createUuid(), symbol});
    if (m_emojiPopover)
        m_emojiPopover->close();
    setFocused(true);
    // The page is told directly instead of relying on a focus signal from the editor.
    if (m_actions.onFocusChanged)
        m_actions.onFocusChanged(true);
}

// Focus goes to the editor before the request, so the text field is the active target. The new id
// keeps repeated requests distinct.
void Composer::requestDictation()
{
    setFocused(true);
    if (m_actions.onFocusChanged)
        m_actions.onFocusChanged(true);
    m_editor->setDictationRequest(QUuid::createUuid());
}

void Composer::showDictationUnavailable()
{
    // No system dictation exists on this platform, so every request ends here.
    m_dictationUnavailable = true;
    auto* alert = new QMessageBox(QMessageBox::NoIcon, tr("无法启动语音输入"),
                                  tr("此系统没有可用的系统听写。请使用输入法自带的语音输入，再在输入框内输入文字。"),
                                  QMessageBox::NoButton, this);
    alert->addButton(tr("好"), QMessageBox::RejectRole);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the flag is cleared when the user closes the alert, not at the
    // end of this method.
    connect(alert, &QMessageBox::finished, this, [this] { m_dictationUnavailable = false; });
    alert->open();
}

void Composer::handleDictationShortcut()
{
    // Without an activity object the section counts as active. During a recording the shortcut
    // does nothing, since the editor is locked then.
    if ((m_activity && !m_activity->isActive) || m_voiceMode)
        return;
    requestDictation();
}

// Returns true if attachments were removed and false if the draft offers none to remove. The
// change is made on a copy and goes through setAttachments(), so strip, divider and button follow
// before the page hears of it.
bool Composer::removeAttachmentsOnBackspace()
{
    const QSet<QUuid> targets = m_attachments.backspaceTargets();
    if (targets.isEmpty())
        return false;
    ComposerAttachmentDraft next = m_attachments;
    next.remove(targets);
    setAttachments(next);
    if (m_actions.onAttachmentsChanged)
        m_actions.onAttachmentsChanged(next);
    return true;
}

void Composer::applyPreferredHeight(double height)
{
    if (!m_viewport)
        return;
    // The request has to be set before the recompute that uses it. The result comes back through
    // editorHeightChanged, which resizes the editor.
    m_viewport->setRequestedEditorHeight(sanitized(height));
    m_viewport->recomputeEditorHeight();
}

// Override cursors form a stack, so each push needs exactly one restore. The flag makes repeated
// calls harmless: a second push would leave a cursor behind, and an extra restore could remove one
// set elsewhere.
void Composer::updateResizeCursor(bool hovering)
{
    if (hovering && !m_cursorPushed) {
        QApplication::setOverrideCursor(Qt::SizeVerCursor);
        m_cursorPushed = true;
    } else if (!hovering && m_cursorPushed) {
        QApplication::restoreOverrideCursor();
        m_cursorPushed = false;
    }
}

void Composer::releaseResizeCursor() { updateResizeCursor(false); }

void Composer::dragChanged(double translation)
{
    if (!m_viewport)
        return;
    const double maximum = m_viewport->maximumEditorHeight();
    const double base = m_dragBaseHeight.value_or(
        m_draggingHeight ? std::min(std::max(*m_draggingHeight, minimumEditorHeight), maximum) : m_viewport->editorHeight());
    // The base stays fixed for the whole drag because the translation is a total. From 90, moves
    // of -10 and then -20 give 100 and 110; with a moving base the second would give 120.
    if (!m_dragBaseHeight)
        m_dragBaseHeight = base;
    // Upward movement is negative and makes the editor taller. A base of 120 dragged down by 100
    // gives 20, raised to 34. The maximum is applied last, so it wins if the viewport allows less
    // than 34.
    m_draggingHeight = std::min(std::max(base - translation, minimumEditorHeight), maximum);
    refreshEditorHeight();
}

void Composer::dragEnded()
{
    if (m_draggingHeight && m_viewport) {
        const double height = *m_draggingHeight;
        if (m_preferences)
            m_preferences->update([height](AppPreferenceValues& v) { v.composerEditorHeight = height; });
        // Needed besides the preference update, because without preferences this is what keeps the
        // new height.
        m_viewport->setRequestedEditorHeight(sanitized(height));
        m_viewport->recomputeEditorHeight();
    }
    // Cleared only after the viewport has the new height. Earlier, the editor could briefly fall
    // back to the height from before the drag.
    m_draggingHeight.reset();
    m_dragBaseHeight.reset();
    refreshEditorHeight();
}

// A running drag takes precedence over the viewport's height. The limits are applied again because
// the maximum may have changed since the last mouse move.
double Composer::shownEditorHeight() const
{
    if (!m_viewport)
        return 90.0;
    if (m_draggingHeight)
        return std::min(std::max(*m_draggingHeight, minimumEditorHeight), m_viewport->maximumEditorHeight());
    return m_viewport->editorHeight();
}

void Composer::refreshEditorHeight() { m_editor->setFixedHeight(int(std::lround(shownEditorHeight()))); }

void Composer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Follows the layout margins of 8, 6, 8 and 8, plus half a pixel that puts the one-pixel
    // outline on pixel centres and keeps its straight edges sharp. At 400 by 150 the panel runs
    // from (8.5, 6.5) to (391.5, 141.5).
    const QRectF panel = QRectF(rect()).adjusted(8.5, 6.5, -8.5, -8.5);
    QPainterPath path;
    path.addRoundedRect(panel, 9, 9);
    p.fillPath(path, DesignTokens::panelBackground().in(this));
    QColor stroke = DesignTokens::primaryLabel().in(this);
    stroke.setAlphaF(0.12f);
    p.setPen(QPen(stroke, 1));
    p.drawPath(path);
}

void Composer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The handle is in no layout and is placed by hand. It covers y 2 to 10, four pixels on either
    // side of the panel's top margin at 6, so the edge is easy to grab.
    m_resizeHandle->setGeometry(0, 6 - 4, width(), 8);
}

void Composer::hideEvent(QHideEvent* event)
{
    // Does not wait for a leave event, so the application-wide cursor is given back even if the
    // composer disappears under the pointer.
    releaseResizeCursor();
    QWidget::hideEvent(event);
}

} // namespace tessarin
