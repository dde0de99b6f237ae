#include "tools/testserver/GroupService.h"

#include "tools/testserver/ApiError.h"
#include "tools/testserver/JsonReader.h"
#include "tools/testserver/PathIds.h"
#include "tools/testserver/Router.h"
#include "tools/testserver/ServerContext.h"

#include <QJsonArray>

namespace tessarin::testserver {

void GroupService::addRoutes(Router& router)
{
    using A = Router::Access;
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/groups/*/ops"), A::Token, [this](const Request& r) { return appendOp(r); });
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/groups/*/ops"), A::Token, [this](const Request& r) { return ops(r); });
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/groups/*"), A::Token, [this](const Request& r) { return info(r); });
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/groups/*/members"), A::Token, [this](const Request& r) { return setMembers(r); });
}

qint64 GroupService::currentEpoch(const Group& group)
{
    return group.ops.isEmpty() ? 0 : group.ops.size() - 1;
}

Reply GroupService::appendOp(const Request& request)
{
    const QString convId = pathId(request, 0);
    const JsonReader body(request.body);
    const qint64 epoch = body.integer(QStringLiteral("epoch"), 0, std::numeric_limits<quint32>::max());
    const QByteArray op = body.bytes(QStringLiteral("op"));
    if (op.isEmpty() || op.size() > maxOpBytes)
        throw ApiError::badRequest(QStringLiteral("op is empty or too large"));

    Group& group = m_groups[convId];
    const qint64 expected = group.ops.size();
    if (epoch > expected)
        throw ApiError(409, QStringLiteral("epoch_gap"), QStringLiteral("expected epoch %1").arg(expected));
    if (epoch < expected)
        throw ApiError(409, QStringLiteral("epoch_taken"), QStringLiteral("expected epoch %1").arg(expected));
    group.ops.append(op);
    m_context.markChanged();
    return Reply::noContent();
}

Reply GroupService::info(const Request& request)
{
    const QString convId = pathId(request, 0);
    const auto group = m_groups.constFind(convId);
    if (group == m_groups.cend() || group->ops.isEmpty())
        throw ApiError::notFound();
    return Reply::json({{QStringLiteral("convId"), convId},
                        {QStringLiteral("epoch"), currentEpoch(*group)},
                        {QStringLiteral("memberCount"), group->members.size()}});
}

Reply GroupService::ops(const Request& request)
{
    const QString convId = pathId(request, 0);
    bool ok = false;
    const qint64 since = request.query.queryItemValue(QStringLiteral("since")).toLongLong(&ok);
    if (!ok || since < 0)
        throw ApiError::badRequest(QStringLiteral("since is missing or not a number"));
    const Group group = m_groups.value(convId);
    QJsonArray list;
    for (qint64 epoch = since; epoch < group.ops.size(); ++epoch) {
        list.append(QJsonObject{{QStringLiteral("epoch"), epoch},
                                {QStringLiteral("op"), QString::fromLatin1(group.ops[epoch].toBase64())}});
    }
    return Reply::json({{QStringLiteral("epoch"), currentEpoch(group)}, {QStringLiteral("ops"), list}});
}

Reply GroupService::setMembers(const Request& request)
{
    const QString convId = pathId(request, 0);
    const JsonReader body(request.body);
    const qint64 epoch = body.integer(QStringLiteral("epoch"), 0, std::numeric_limits<quint32>::max());
    const QStringList members = body.ids(QStringLiteral("userIds"));
    auto group = m_groups.find(convId);
    if (group == m_groups.end() || group->ops.isEmpty())
        throw ApiError::notFound();
    // A member reports the list of the chain it replayed; an older report changes nothing.
    if (!members.contains(request.who().userId))
        throw ApiError::forbidden();
    if (epoch > currentEpoch(*group))
        throw ApiError(409, QStringLiteral("epoch_gap"), QStringLiteral("the chain has no such epoch yet"));
    if (epoch >= group->membersEpoch) {
        group->members = members;
        group->membersEpoch = epoch;
        m_context.markChanged();
    }
    return Reply::noContent();
}

QJsonObject GroupService::save() const
{
    QJsonObject groups;
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
        QJsonArray ops;
        for (const QByteArray& op : it->ops)
            ops.append(QString::fromLatin1(op.toBase64()));
        groups.insert(it.key(), QJsonObject{{QStringLiteral("ops"), ops},
                                            {QStringLiteral("members"), QJsonArray::fromStringList(it->members)},
                                            {QStringLiteral("membersEpoch"), it->membersEpoch}});
    }
    return groups;
}

void GroupService::load(const QJsonObject& state)
{
    for (auto it = state.constBegin(); it != state.constEnd(); ++it) {
        const QJsonObject object = it.value().toObject();
        Group group;
        for (const QJsonValue op : object.value(QStringLiteral("ops")).toArray())
            group.ops.append(QByteArray::fromBase64(op.toString().toLatin1()));
        for (const QJsonValue member : object.value(QStringLiteral("members")).toArray())
            group.members.append(member.toString());
        group.membersEpoch = object.value(QStringLiteral("membersEpoch")).toInteger();
        m_groups.insert(it.key(), group);
    }
}

} // namespace tessarin::testserver
