// The production defaults of a bubble's services: the application model's operations, started
// and not awaited (the model reports their outcome itself), and the screens a bubble opens.

#include "Tessarin/Chat/Bubbles/MessageBubbleInputs.h"

#include "Tessarin/Attachments/AttachmentSaveAs.h"
#include "Tessarin/Calls/CallCoordinator.h"
#include "Tessarin/Chat/Bubbles/MessageBubble.h"
#include "Tessarin/Chat/Bubbles/ProfilePopover.h"
#include "Tessarin/Chat/Forward/MessageForwardView.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Moments/MomentLinkOpener.h"
#include "Tessarin/Platform/Translation/TranslationService.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace tessarin {

namespace {

// Returns while the question is still open, so the answer arrives only through `confirmed`, which
// runs if the recall button is pressed; cancelling or closing the box runs nothing.
void askToRecall(QWidget* parent, std::function<void()> confirmed)
{
    // Owned by the window, not the bubble, and without a nested event loop: the row may be
    // rebuilt while the question is up.
    auto* box = new QMessageBox(parent ? parent->window() : nullptr);
    // The box has no other owner than the window, so without this each answered question would
    // stay allocated until the window itself goes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(MessageBubble::tr("撤回这条消息？"));
    box->setText(MessageBubble::tr("撤回这条消息？"));
    box->setInformativeText(MessageBubble::tr("对方的界面会隐藏这条消息，但无法保证对方没有看过或截过图"));
    QPushButton* recall = box->addButton(MessageBubble::tr("撤回"), QMessageBox::DestructiveRole);
    // As the only button with the reject role it also answers Escape, so dismissing the box by
    // keyboard counts as a cancel.
    box->addButton(MessageBubble::tr("取消"), QMessageBox::RejectRole);
    // The box is the context of the connection, so the callback and the button pointer it holds go
    // away with the box. An empty `confirmed` is skipped.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [recall, confirmed](QAbstractButton* clicked) {
        if (clicked == recall && confirmed)
            confirmed();
    });
    // Shows the box window-modal and returns at once, where exec() would start the nested event
    // loop avoided above.
    box->open();
}

} // namespace

// Works on a copy and fills only what is empty: services already set are kept, this object stays
// unchanged, and completing a completed environment changes nothing more. The plain pointers are
// not filled in, so a null model stays null and the defaults below have to cope with it.
MessageBubbleEnvironment MessageBubbleEnvironment::completed() const
{
    MessageBubbleEnvironment environment = *this;
    if (!environment.scheduler)
        environment.scheduler = DelayScheduler::timers();
    // Counts in UTC, so a change of time zone or daylight saving does not move it, while setting
    // the system clock does.
    if (!environment.now)
        environment.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    if (!environment.translation)
        environment.translation = TranslationService::unavailable();
    MessageBubbleServices& services = environment.services;
    // The services may be called after the model is gone. The guarded pointer then reads null, and
    // the operations below turn into no-ops.
    QPointer<AppModel> model = environment.model;
    if (!services.favorite)
        services.favorite = [model](const MessageRecord& message) {
            // The inner lambda is a coroutine and captures nothing on purpose: captures live in
            // the lambda object, a temporary destroyed at the end of this statement, while
            // parameters are copied into the coroutine frame and last across co_await. They are
            // taken by value because the caller's reference may not outlive the first suspension.
            // Keep this form in each of the operations below.
            [](QPointer<AppModel> model, MessageRecord message) -> QCoro::Task<void> {
                if (model)
                    co_await model->favoriteMessage(std::move(message));
            }(model, message);
        };
    if (!services.recall)
        services.recall = [model](const MessageID& message, const ConversationID& conversation) {
            // Both ids are copied into the frame, as the row that passed them may be rebuilt
            // before the recall finishes.
            [](QPointer<AppModel> model, MessageID message, ConversationID conversation) -> QCoro::Task<void> {
                if (model)
                    co_await model->recallMessage(message, conversation);
            }(model, message, conversation);
        };
    if (!services.deliver)
        services.deliver = [model](const MessageID& message) {
            [](QPointer<AppModel> model, MessageID message) -> QCoro::Task<void> {
                if (model)
                    co_await model->deliverMessage(message);
            }(model, message);
        };
    if (!services.markViewed)
        services.markViewed = [model](const BlobID& blob) {
            [](QPointer<AppModel> model, BlobID blob) -> QCoro::Task<void> {
                if (model)
                    co_await model->markAttachmentViewed(blob);
            }(model, blob);
        };
    if (!services.startCall)
        services.startCall = [model](const UserID& peer) {
            [](QPointer<AppModel> model, UserID peer) -> QCoro::Task<void> {
                if (model)
                    co_await model->startCall(peer);
            }(model, peer);
        };
    // Without a model the answer is false, as if no call were running.
    if (!services.callInProgress)
        services.callInProgress = [model] { return model && model->isCallInProgress(); };
    if (!services.watchCalls)
        services.watchCalls = [model](QObject* context, std::function<void()> changed) {
            // `context` bounds the connection: when it is destroyed Qt drops the connection, so
            // `changed` may capture it. Without a model nothing is connected and `changed` never
            // runs.
            if (model)
                QObject::connect(&model->calls(), &CallCoordinator::currentChanged, context, std::move(changed));
        };
    if (!services.forward)
        services.forward = [model, avatarStore = environment.avatarStore](const QList<MessageRecord>& messages) {
            MessageForwardController::present(messages, model, avatarStore);
        };
    if (!services.saveAs)
        services.saveAs = [model = environment.model](const QList<AttachmentSaveItem>& items) {
            presentAttachmentSaveAs(items, model);
        };
    if (!services.confirmRecall)
        services.confirmRecall = &askToRecall;
    if (!services.copyText)
        services.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    // The fields are captured by value since `environment` is a local of this function; a
    // reference to it would dangle once completed() returns.
    if (!services.showProfile)
        services.showProfile = [model = environment.model, preferences = environment.preferences,
                                thumbnails = environment.thumbnails, avatarStore = environment.avatarStore](
                                   QWidget* anchor, const MessageRecord& message,
                                   const std::optional<ContactRecord>& contact) {
            showProfilePopover(anchor, model, message, contact, thumbnails, avatarStore,
                               momentLinkActions(model, preferences));
        };
    return environment;
}

} // namespace tessarin
