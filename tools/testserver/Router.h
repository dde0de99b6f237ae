#pragma once

#include "tools/testserver/Reply.h"
#include "tools/testserver/Request.h"

#include <functional>
#include <vector>

namespace tessarin::testserver {

// Method and path table of the REST interface. A pattern is a path whose "*" segments match
// one segment each and are handed to the handler in order as Request::args.
class Router {
public:
    enum class Access { Public, Token };
    using Handler = std::function<Reply(const Request&)>;

    struct Match {
        const Handler* handler = nullptr;
        Access access = Access::Public;
        QStringList args;
        bool pathKnown = false; // some route has this path, perhaps with another method
    };

    void add(const QString& method, const QString& pattern, Access access, Handler handler);
    Match find(const QString& method, const QString& path) const;

private:
    struct Route {
        QString method;
        QStringList segments;
        Access access;
        Handler handler;
    };
    std::vector<Route> m_routes;
};

} // namespace tessarin::testserver
