#include "Tessarin/Chat/Conversation/ConversationServices.h"

#include "Tessarin/Chat/History/ChatHistoryWindowOpener.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

namespace tessarin {

ConversationServices::ConversationServices(AppModel* model, QObject* parent) : QObject(parent), m_model(model) {}

void ConversationServices::showHistoryWindow(const ConversationID& conversationID)
{
    if (m_model)
        openChatHistoryWindow(m_model, conversationID);
}

QCoro::Task<void> ConversationServices::deleteMessages(QList<MessageID> ids)
{
    if (ids.isEmpty() || !m_model)
        co_return;
    QPointer<AppModel> model = m_model;
    ChatStore* store = &model->store();
    const std::vector<MessageID> list(ids.cbegin(), ids.cend());
    QFuture<void> deleting = QtConcurrent::run([store, list] { store->deleteMessages(list); });
    try {
        co_await deleting;
    } catch (const std::exception& error) {
        if (model)
            model->setBanner(AppBanner::warning(QCoreApplication::translate("ChatView", "删除失败：")
                                                + model->userMessage(error)));
    }
}

bool ConversationServices::isVideoFileName(const QString& name)
{
    static const QStringList video{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                   QStringLiteral("avi"), QStringLiteral("mkv"), QStringLiteral("webm")};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && video.contains(name.mid(dot + 1).toLower());
}

} // namespace tessarin
