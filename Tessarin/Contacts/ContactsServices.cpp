/*
 * Binds the operations of the contact screens to the app model. forModel fills a struct of
 * functions with small lambdas, each of which holds a guarded model pointer and passes its
 * arguments to a coroutine above it. The coroutine tests the pointer, starts the model's or
 * session's operation and awaits it. Exceptions are not caught here, so they reach whoever awaits
 * the service.
 */
#include "Tessarin/Contacts/ContactsServices.h"

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/TaskCancelledError.h"

#include <QPointer>

namespace tessarin {

namespace {

// The coroutines here are free functions taking values: their arguments live in the coroutine's
// frame, whereas the captures of a lambda coroutine would end with the lambda.
QCoro::Task<void> createGroupThroughModel(QPointer<AppModel> model, QString name, QList<UserID> members)
{
    if (!model)
        co_return;
    QCoro::Task<std::optional<ConversationID>> creating = model->createGroup(std::move(name), std::move(members));
    // The new group's ID is dropped, since this service has no result.
    co_await std::move(creating);
}

QCoro::Task<bool> openChatWith(QPointer<AppModel> model, UserID contact)
{
    if (!model)
        co_return false;
    QCoro::Task<bool> opening = model->openChat(contact);
    const bool opened = co_await std::move(opening);
    co_return opened;
}

QCoro::Task<ContactSharedGroups> sharedGroupsWith(QPointer<AppModel> model, UserID contact, TaskHandle task)
{
    // Thrown rather than returning an empty list, which a caller would show as a contact with no
    // shared groups.
    if (!model)
        throw TaskCancelledError();
    QCoro::Task<ContactSharedGroups> listing = model->sharedGroups(contact, std::move(task));
    const ContactSharedGroups groups = co_await std::move(listing);
    co_return groups;
}

// One of the model's group operations; it shows its own banner and refreshes the group.
template <typename Operation>
QCoro::Task<bool> groupOperation(QPointer<AppModel> model, Operation operation)
{
    if (!model)
        co_return false;
    QCoro::Task<bool> running = operation(*model);
    const bool done = co_await std::move(running);
    co_return done;
}

// Through the session, so the user's other devices follow.
QCoro::Task<void> storeStar(QPointer<AppModel> model, bool starred, UserID contact)
{
    if (!model)
        co_return;
    // The service takes the flag first and the session the contact first, so the order changes
    // here.
    QCoro::Task<void> starring = model->session().setContactStarred(contact, starred);
    co_await std::move(starring);
}

QCoro::Task<void> storeNote(QPointer<AppModel> model, QString note, QStringList tags, UserID contact)
{
    if (!model)
        co_return;
    // The remark is passed as a present value even when it is empty, so the session can tell
    // "empty" from "not given".
    QCoro::Task<void> saving = model->session().setContactPreferences(contact, std::optional<QString>(std::move(note)),
                                                                      std::move(tags));
    co_await std::move(saving);
}

} // namespace

ContactsServices ContactsServices::forModel(AppModel* model)
{
    // Copied into each lambda, so the services may outlive the model: a later call finds null and
    // ends early.
    QPointer<AppModel> guarded(model);
    ContactsServices services;
    services.createGroup = [guarded](QString name, QList<UserID> members) {
        return createGroupThroughModel(guarded, std::move(name), std::move(members));
    };
    services.openChat = [guarded](UserID contact) { return openChatWith(guarded, contact); };
    services.sharedGroups = [guarded](UserID contact, TaskHandle task) {
        return sharedGroupsWith(guarded, contact, std::move(task));
    };
    services.setContactStarred = [guarded](bool starred, UserID contact) { return storeStar(guarded, starred, contact); };
    services.setContactNote = [guarded](QString note, QStringList tags, UserID contact) {
        return storeNote(guarded, std::move(note), std::move(tags), contact);
    };
    services.renameGroup = [guarded](ConversationID group, QString name) {
        // The inner lambda copies its arguments, as it is stored in the coroutine's frame and must
        // not refer to locals of the outer call.
        return groupOperation(guarded, [group, name](AppModel& m) { return m.renameGroup(group, name); });
    };
    services.addGroupMembers = [guarded](QList<UserID> users, ConversationID group) {
        return groupOperation(guarded, [group, users](AppModel& m) { return m.addGroupMembers(users, group); });
    };
    services.removeGroupMember = [guarded](UserID user, ConversationID group) {
        return groupOperation(guarded, [group, user](AppModel& m) { return m.removeGroupMember(user, group); });
    };
    services.leaveGroup = [guarded](ConversationID group) {
        return groupOperation(guarded, [group](AppModel& m) { return m.leaveGroup(group); });
    };
    return services;
}

} // namespace tessarin
