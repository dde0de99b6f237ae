#pragma once

#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/API/APIError.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <stop_token>

namespace tessarin {

// How the interactions of a page of posts are refreshed: one item after another, stopping at
// cancellation, passing over items the server no longer has ("not_found") and stopping at any
// other failure. Returns whether some item was not found.
struct MomentInteractionRefreshPolicy {
    template <typename Item, typename Work>
    static QCoro::Task<bool> refresh(QList<Item> items, Work work, std::stop_token stop = {})
    {
        bool notFound = false;
        for (const Item& item : items) {
            if (stop.stop_requested()) {
                co_await nextEventLoopTurn();
                throw OperationCancelled();
            }
            try {
                co_await work(item);
            } catch (const OperationCancelled&) {
                throw OperationCancelled();
            } catch (const APIClient::APIError& error) {
                if (!isNotFound(error))
                    throw;
                notFound = true;
            }
        }
        co_return notFound;
    }

    static bool isNotFound(const APIClient::APIError& error)
    {
        return error.kind() == APIClient::APIError::Kind::http && error.status() == 404
            && error.code() == QLatin1String("not_found");
    }
};

} // namespace tessarin
