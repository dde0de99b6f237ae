#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessarin {

class AppModel;

// The sheet that adds a friend by the 32-character user ID: checks the text while it is typed,
// hands a valid ID to the model and closes once the conversation is open; a failure stays
// under the field.
class NewConversationSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 420;
    static constexpr int sheetHeight = 240;
    using AddFriend = std::function<QCoro::Task<bool>(QString userID)>;

    explicit NewConversationSheet(AppModel* model, QWidget* parent = nullptr);

    // The model's add-friend operation unless replaced (tests).
    void setAddFriend(AddFriend addFriend) { m_addFriend = std::move(addFriend); }

    // The ID typed, when the trimmed text is one.
    std::optional<UserID> enteredID() const;
    bool isOwnUserID() const;
    bool startAllowed() const;
    bool isWorking() const { return m_working; }
    void submit();

    QLineEdit* field() const { return m_field; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QCoro::Task<void> runAdd(QString trimmed);
    void refresh();

    QPointer<AppModel> m_model;
    AddFriend m_addFriend;
    bool m_working = false;
    std::optional<QString> m_failure;
    QLineEdit* m_field;
    QLabel* m_message;
    QPushButton* m_cancel;
    QPushButton* m_start;
};

} // namespace tessarin
