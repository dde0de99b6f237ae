/*
 * Asks the server for its policy on the running build, naming platform and build in the query, and
 * decodes the answer into a ClientReleasePolicy.
 */
#include "TessarinKit/API/APIClient.h"

#include "TessarinKit/API/ClientReleasePolicy.h"
#include "TessarinKit/API/EndpointSupport.h"

#include "TessarinCore/Protocol/ClientReleaseIdentity.h"

namespace tessarin {

QCoro::Task<ClientReleasePolicy> APIClient::clientReleasePolicy()
{
    const QString path = QStringLiteral("/v1/client-policy");
    const QueryItems query{{QStringLiteral("platform"), ClientReleaseIdentity::platform()},
                           {QStringLiteral("build"), ClientReleaseIdentity::build()}};
    const Response response = co_await send(QStringLiteral("GET"), path, std::nullopt, query, false);
    // An answer that does not decode throws with the path in front.
    co_return api::decodeResponse(path, response.body, ClientReleasePolicy::fromJson);
}

} // namespace tessarin
