#pragma once

#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"
#include "TessarinStorage/Social/FavoriteRecord.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace tessarin {

class AppModel;
class ConversationAvatarSource;
class ProfileAvatarStore;

// The sheet that sends a favorite's text into one chosen chat as a plain text message; the
// banner "已发送" reports success, a failure stays in the sheet.
class FavoriteSendSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 400;
    static constexpr int sheetHeight = 480;

    // `avatarStore` holds the chats' pictures; none: the defaults show.
    FavoriteSendSheet(AppModel* model, ProfileAvatarStore* avatarStore, FavoriteRecord favorite,
                      QWidget* parent = nullptr);

    // The model's conversations whose title holds the search text as typed (letter case
    // ignored), in the model's order.
    std::vector<ConversationRecord> filteredConversations() const;
    std::optional<ConversationID> selectedID() const { return m_selectedID; }
    void select(const ConversationID& conversation);
    bool isSending() const { return m_sending; }
    std::optional<QString> error() const { return m_error; }
    void send();

    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    QLabel* emptyLabel() const { return m_empty; }
    bool showsEmptyList() const;
    QLabel* previewLabel() const { return m_preview; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QCoro::Task<void> runSend(ConversationID target);
    void reload();
    void markSelection();
    void refresh();

    QPointer<AppModel> m_model;
    FavoriteRecord m_favorite;
    std::optional<ConversationID> m_selectedID;
    bool m_sending = false;
    std::optional<QString> m_error;
    ConversationAvatarSource* m_avatars;
    QLineEdit* m_search;
    QStackedWidget* m_listStack;
    QListView* m_list;
    QLabel* m_empty;
    QLabel* m_preview;
    QLabel* m_errorLabel;
    QPushButton* m_cancel;
    QPushButton* m_send;
};

} // namespace tessarin
