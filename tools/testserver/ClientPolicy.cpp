/*
 * Answers the public policy route and decides whether a reported build is too old, both from the
 * server options as they stand at the call.
 */
#include "tools/testserver/ClientPolicy.h"

#include "tools/testserver/Router.h"
#include "tools/testserver/ServerContext.h"

namespace tessarin::testserver {

void ClientPolicy::addRoutes(Router& router)
{
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/client-policy"), Router::Access::Public,
               [this](const Request& r) { return policy(r); });
}

bool ClientPolicy::refuses(const QByteArray& build) const
{
    const ServerOptions& options = m_context.options;
    // Zero or a negative requirement turns the check off, so even an unreadable build passes.
    if (options.requiredBuild <= 0)
        return false;
    bool ok = false;
    const qlonglong number = build.trimmed().toLongLong(&ok);
    // A build that is missing or not a number counts as outdated. With requiredBuild 42, "41" and
    // "" are refused, while " 42 " passes after trimming.
    return !ok || number < options.requiredBuild;
}

Reply ClientPolicy::policy(const Request& request)
{
    const ServerOptions& options = m_context.options;
    const QByteArray build = request.query.queryItemValue(QStringLiteral("build")).toLatin1();
    return Reply::json({{QStringLiteral("enabled"), options.requiredBuild > 0 || options.blocked},
                        {QStringLiteral("blocked"), options.blocked || refuses(build)},
                        {QStringLiteral("requiredBuild"), QString::number(options.requiredBuild)},
                        {QStringLiteral("version"), options.offeredVersion},
                        {QStringLiteral("updateURL"), options.updateUrl}});
}

} // namespace tessarin::testserver
