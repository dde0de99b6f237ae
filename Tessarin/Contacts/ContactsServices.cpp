#include "Tessarin/Contacts/ContactsServices.h"

#include "Tessarin/Model/AppModel.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "Tessarin/Model/SessionServiceErrors.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

namespace {

QCoro::Task<void> createGroupUnavailable(QPointer<AppModel> model)
{
    // Group creation reaches the screens with the model's group operations; until then the
    // user learns it did not happen.
    if (model)
        model->setBanner(AppBanner::warning(QString::fromUtf8("建群失败：") +
                                            model->userMessage(ServiceUnavailableError(QStringLiteral("groups")))));
    co_return;
}

QCoro::Task<bool> openChatWith(QPointer<AppModel> model, UserID contact)
{
    if (!model)
        co_return false;
    const std::optional<LocalIdentity> identity = model->identity();
    if (identity && identity->userID == contact) {
        const bool opened = co_await model->openOwnChat();
        co_return opened;
    }
    if (!identity)
        co_return false;
    ConversationID direct;
    try {
        direct = Conversation::directID(identity->userID, contact);
    } catch (const std::exception&) {
        co_return false;
    }
    ChatStore* store = &model->store();
    std::optional<ConversationRecord> stored;
    try {
        auto reading = offMainThread([store, direct] { return store->fetchConversation(direct); });
        stored = co_await std::move(reading);
    } catch (const std::exception&) {
        stored.reset(); // an unreadable record takes the add-friend path
    }
    if (!model)
        co_return false;
    if (stored) {
        model->setSelectedConversation(direct);
        co_return true;
    }
    const bool added = co_await model->addFriend(contact.hex());
    if (!added || !model)
        co_return false;
    co_return model->selectedConversation() == direct;
}

QCoro::Task<ContactSharedGroups> sharedGroupsUnavailable()
{
    // Thrown after a first suspension: a coroutine must not throw before it.
    co_await offMainThread([] { throw ServiceUnavailableError(QStringLiteral("shared groups")); });
    co_return {};
}

QCoro::Task<void> storeStar(QPointer<AppModel> model, bool starred, UserID contact)
{
    if (!model)
        co_return;
    ChatStore* store = &model->store();
    co_await offMainThread([store, starred, contact] { store->setContactStarred(starred, contact); });
}

QCoro::Task<void> storeNote(QPointer<AppModel> model, QString note, QStringList tags, UserID contact)
{
    if (!model)
        co_return;
    ChatStore* store = &model->store();
    co_await offMainThread([store, note, tags, contact] {
        store->updateContactNoteAndTags(contact, std::optional<QString>(note), tags);
    });
}

} // namespace

ContactsServices ContactsServices::forModel(AppModel* model)
{
    QPointer<AppModel> guarded(model);
    ContactsServices services;
    services.createGroup = [guarded](QString, QList<UserID>) { return createGroupUnavailable(guarded); };
    services.openChat = [guarded](UserID contact) { return openChatWith(guarded, contact); };
    services.sharedGroups = [](UserID) { return sharedGroupsUnavailable(); };
    services.setContactStarred = [guarded](bool starred, UserID contact) { return storeStar(guarded, starred, contact); };
    services.setContactNote = [guarded](QString note, QStringList tags, UserID contact) {
        return storeNote(guarded, std::move(note), std::move(tags), contact);
    };
    return services;
}

} // namespace tessarin
