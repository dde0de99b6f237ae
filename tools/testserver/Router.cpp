/*
 * Keeps the routes in the order they were added and finds the first whose segments and method both
 * fit. A path that fits only under other methods is reported as known, which lets the dispatcher
 * answer 405 instead of 404.
 */
#include "tools/testserver/Router.h"

namespace tessarin::testserver {

void Router::add(const QString& method, const QString& pattern, Access access, Handler handler)
{
    m_routes.push_back({method, pattern.split(u'/', Qt::SkipEmptyParts), access, std::move(handler)});
}

Router::Match Router::find(const QString& method, const QString& path) const
{
    // "/v1/sync" splits into "", "v1", "sync", and mid(1) drops the first. Empty parts are kept,
    // so "/v1/sync/" has three segments and misses the two-segment pattern.
    const QStringList segments = path.split(u'/', Qt::KeepEmptyParts).mid(1);
    Match result;
    for (const Route& route : m_routes) {
        if (route.segments.size() != segments.size())
            continue;
        QStringList args;
        bool matches = true;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            if (route.segments[i] == u'*') {
                matches = !segments[i].isEmpty();
                args.append(segments[i]);
            } else {
                matches = route.segments[i] == segments[i];
            }
        }
        if (!matches)
            continue;
        result.pathKnown = true;
        if (route.method == method) {
            // Points into m_routes, so the match must be used before another route is added.
            result.handler = &route.handler;
            result.access = route.access;
            result.args = args;
            return result;
        }
    }
    return result;
}

} // namespace tessarin::testserver
