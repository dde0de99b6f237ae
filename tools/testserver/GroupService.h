#pragma once

#include "tools/testserver/Reply.h"
#include "tools/testserver/Request.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace tessarin::testserver {

class Router;
struct ServerContext;

// Each group's chain of signed membership operations, operation i at epoch i. Only the next
// epoch is accepted: one further ahead is a gap, one already taken a conflict. An accepted
// operation must replay on the stored chain with its author's registered identity key.
class GroupService {
public:
    explicit GroupService(ServerContext& context) : m_context(context) {}
    void addRoutes(Router& router);

    static constexpr int maxOpBytes = 64 * 1024;

    QJsonObject save() const;
    void load(const QJsonObject& state);
    // Test fault: an operation appended unchecked.
    void inject(const QString& convId, const QByteArray& op);

private:
    struct Group {
        QList<QByteArray> ops; // index = epoch
        QStringList chainMembers;    // of the replayed chain
        QStringList reportedMembers; // as last reported by a member
        qint64 reportedEpoch = -1;
    };

    static qint64 currentEpoch(const Group& group);
    Reply appendOp(const Request& request);
    Reply info(const Request& request);
    Reply ops(const Request& request);
    Reply setMembers(const Request& request);

    ServerContext& m_context;
    QHash<QString, Group> m_groups;
};

} // namespace tessarin::testserver
