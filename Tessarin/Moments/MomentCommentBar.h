#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace tessarin {

class EmojiListStore;
class MessageEditor;

// The inline input for a comment on a post or a reply to a comment. The host owns the draft,
// the sending flag and the error: the bar shows them, reports every edit of the draft and asks
// for a send only for a non-blank draft while no send runs. Closing it is the host's.
class MomentCommentBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int editorHeight = 54;
    // The input box: padding, editor, spacing, button row and its bottom padding.
    static constexpr int boxHeight = 6 + editorHeight + 4 + 28 + 8;
    static constexpr int errorSpacing = 6;

    // The bar's height at a width, with the error line when there is one.
    static int heightFor(int width, const std::optional<QString>& errorMessage);
    // "评论", or "回复 name:" when replying.
    static QString placeholderFor(const std::optional<QString>& replyToName);

    // `emojiLists` must outlive the bar.
    explicit MomentCommentBar(EmojiListStore& emojiLists, QWidget* parent = nullptr);
    ~MomentCommentBar() override;

    // The host's draft; the editor follows it without reporting it back.
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setReplyToName(const std::optional<QString>& name);
    void setSending(bool sending);
    void setErrorMessage(const std::optional<QString>& message);
    // Every edit of the draft, an emptied one included.
    void setOnTextChanged(std::function<void(const QString&)> handler) { m_onTextChanged = std::move(handler); }
    void setOnSend(std::function<void()> handler) { m_onSend = std::move(handler); }

    QString placeholder() const { return placeholderFor(m_replyToName); }
    // Nothing can be sent: a send runs or the draft is blank.
    bool blocked() const;
    // The send button and Return: asks the host to send unless blocked.
    void submit();
    // An emoji from the panel: inserted at the caret, the panel closed, the focus back in the editor.
    void insertEmoji(const QString& emoji);
    void setShowingEmoji(bool showing);
    bool showingEmoji() const;

    MessageEditor* editor() const { return m_editor; }
    QPushButton* sendButton() const { return m_send; }
    QToolButton* emojiButton() const { return m_emoji; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* placeholderLabel() const { return m_placeholder; }
    QWidget* emojiPanel() const { return m_emojiPanel; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void editorEdited(const QString& text);
    void refresh();

    EmojiListStore& m_emojiLists;
    QString m_text;
    std::optional<QString> m_replyToName;
    bool m_sending = false;
    std::optional<QString> m_errorMessage;
    std::function<void(const QString&)> m_onTextChanged;
    std::function<void()> m_onSend;

    QLabel* m_error;
    QWidget* m_box;
    MessageEditor* m_editor;
    QLabel* m_placeholder;
    QToolButton* m_emoji;
    QPushButton* m_send;
    QPointer<QWidget> m_emojiPanel;
};

} // namespace tessarin
