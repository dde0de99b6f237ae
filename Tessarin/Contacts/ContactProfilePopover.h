/*
 * Declares a widget that shows one contact and starts the operations on it: opening the chat,
 * starring, saving a remark with tags. The public operations return void, so a caller learns how
 * one went from the state getters, such as the saving flags and the error message. The operations
 * themselves come in as a set of functions, which lets a caller put its own in place of the
 * model's.
 */
#pragma once

#include "Tessarin/Contacts/ContactsServices.h"
#include "Tessarin/Model/ModelTask.h"
#include "TessarinStorage/ChatStore/Records/ContactPreferences.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tessarin {

class AppIconView;
class AppModel;
class Avatar;
class ContactSharedGroupsSection;
class ProfileAvatarStore;
class SelectableWrappingText;
class Spinner;

// The card of one contact: avatar, names and ID, the star, the remark and tags with their
// editor, the shared groups, the safety number and a button that opens the chat.
class ContactProfilePopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 300;
    static constexpr int cardHeight = 450;

    // `avatarStore` holds the contact's picture; none: the default of the name shows.
    ContactProfilePopover(AppModel* model, ProfileAvatarStore* avatarStore, ContactRecord contact,
                          std::function<void()> onOpenChat, ContactsServices services = {}, QWidget* parent = nullptr);
    ~ContactProfilePopover() override;

    // The tags field cut at ",", "，", ";", "；" and line feeds; empty pieces and blanks stay.
    static QStringList splitTags(const QString& text);
    // The separator goes through tr, so it can differ by language. Untranslated, {"a", "b"} gives
    // "a、b", and "、" is not among the separators listed for splitTags, so this line is no input
    // for it.
    static QString tagsLine(const QStringList& tags) { return tags.join(tr("、")); }

    // Returned by value; displayName asks for it on each call, so neither hands out a reference
    // into the card.
    ContactRecord currentContact() const;
    QString displayName() const { return currentContact().displayName(); }
    // A reference to the member, valid as long as the card lives; a caller that waits in between
    // has to copy it.
    const std::optional<ContactPreferences>& preferences() const { return m_preferences; }
    std::optional<QString> errorMessage() const { return m_error; }
    bool isEditing() const { return m_editingNote; }
    bool isSavingNote() const { return m_savingNote; }
    bool isSavingStar() const { return m_savingStar; }
    bool isOpeningChat() const { return m_openingChat; }

    void openChat();
    void toggleStar();
    void openGroup(const ConversationID& group);
    void beginEditing();
    void saveNoteAndTags();
    void cancelEditing();
    void showSafetyNumber();

    // Parts, for tests and the tour.
    SelectableWrappingText* nameLabel() const { return m_name; }
    SelectableWrappingText* usernameLabel() const { return m_username; }
    QLabel* starMark() const { return m_star; }
    QToolButton* moreButton() const { return m_more; }
    QPushButton* remarkRow() const { return m_remarkRow; }
    QLabel* remarkValue() const { return m_remarkValue; }
    QPushButton* tagsRow() const { return m_tagsRow; }
    QLabel* tagsValue() const { return m_tagsValue; }
    QLineEdit* noteField() const { return m_noteField; }
    QLineEdit* tagsField() const { return m_tagsField; }
    QPushButton* saveButton() const { return m_save; }
    ContactSharedGroupsSection* sharedGroups() const { return m_sharedGroups; }
    QPushButton* safetyRow() const { return m_safetyRow; }
    QLabel* safetyText() const { return m_safetyText; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QPushButton* sendButton() const { return m_send; }
    // Null when no sheet is up, also after a sheet was destroyed, since the member is a QPointer.
    QWidget* presentedSheet() const { return m_sheet; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> loadPreferences(TaskHandle task);
    QCoro::Task<void> runOpenChat();
    QCoro::Task<void> runToggleStar(bool starred);
    // Both values are taken by value, so the coroutine's frame keeps its own copies while it waits
    // and later typing in the fields cannot change what is being saved.
    QCoro::Task<void> runSave(QString note, QStringList tags);
    void setError(std::optional<QString> message);
    void refresh();
    void fitRows();

    // Becomes null when the model is destroyed, so it needs a test before use and again after each
    // wait.
    QPointer<AppModel> m_model;
    ContactRecord m_contact;
    std::function<void()> m_onOpenChat;
    // The constructor's default is a set of empty functions, and calling an empty std::function
    // throws std::bad_function_call.
    ContactsServices m_services;
    TaskHandle m_preferencesTask;

    bool m_editingNote = false;
    std::optional<ContactPreferences> m_preferences;
    bool m_preferencesFailed = false;
    bool m_savingStar = false;
    bool m_savingNote = false;
    bool m_openingChat = false;
    std::optional<QString> m_error;

    // The raw pointers from here on have no initial value: the constructor has to set each one
    // before an accessor reads it.
    Avatar* m_avatar;
    SelectableWrappingText* m_name;
    QLabel* m_star;
    QToolButton* m_more;
    SelectableWrappingText* m_username;
    SelectableWrappingText* m_id;
    QStackedWidget* m_remarkStack;
    QPushButton* m_remarkRow;
    QLabel* m_remarkValue;
    QWidget* m_editor;
    QLineEdit* m_noteField;
    QLineEdit* m_tagsField;
    QPushButton* m_cancel;
    QPushButton* m_save;
    QPushButton* m_tagsRow;
    QLabel* m_tagsValue;
    ContactSharedGroupsSection* m_sharedGroups;
    QPushButton* m_safetyRow;
    QLabel* m_safetyText;
    AppIconView* m_safetyIcon;
    QLabel* m_errorLabel;
    QPushButton* m_send;
    Spinner* m_sendSpinner;
    AppIconView* m_sendIcon;
    QLabel* m_sendText;
    QPointer<QWidget> m_sheet;
};

} // namespace tessarin
