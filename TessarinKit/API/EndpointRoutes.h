#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

namespace tessarin {

// Where the client's requests go: chooses the base URL of each request and learns which
// endpoints failed. In the application this is the endpoint router.
class EndpointRoutes {
public:
    virtual ~EndpointRoutes() = default;
    // Throws when no endpoint can be reached.
    virtual QCoro::Task<QUrl> select() = 0;
    virtual QCoro::Task<void> markFailed(QUrl baseURL) = 0;
};

} // namespace tessarin
