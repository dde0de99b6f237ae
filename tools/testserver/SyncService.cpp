/*
 * Stores sealed items per user and lets that user's devices catch up on what changed. Two numbers
 * do separate jobs: the client's rev decides whether a write wins, while the server's change
 * counter orders accepted writes for pulling. Each account keeps its items by key and an index
 * from change number to key, and put() and load() must keep the two in step. A device pulls with
 * the last "next" it got until no items come back.
 */
#include "tools/testserver/SyncService.h"

#include "tools/testserver/ApiError.h"
#include "tools/testserver/JsonReader.h"
#include "tools/testserver/Router.h"
#include "tools/testserver/ServerContext.h"
#include "tools/testserver/WireBytes.h"

#include <QJsonArray>

namespace tessarin::testserver {

void SyncService::addRoutes(Router& router)
{
    using A = Router::Access;
    router.add(QStringLiteral("PUT"), QStringLiteral("/v1/sync/*/*"), A::Token, [this](const Request& r) { return put(r); });
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/sync"), A::Token, [this](const Request& r) { return pull(r); });
}

// The form used in replies and, with the change number added by save(), in the saved state.
QJsonObject SyncService::itemJson(const Item& item)
{
    return {{QStringLiteral("domain"), item.domain},
            {QStringLiteral("itemId"), item.itemId},
            {QStringLiteral("rev"), item.rev},
            {QStringLiteral("ct"), b64(item.ct)},
            {QStringLiteral("updatedAt"), item.updatedAt}};
}

// A write that loses gets 409 with the stored item, so the client can reconcile and retry with a
// higher rev without another pull.
Reply SyncService::put(const Request& request)
{
    bool ok = false;
    const int domain = request.args.value(0).toInt(&ok);
    if (!ok || domain < 1 || domain > 5)
        throw ApiError::badRequest(QStringLiteral("unknown sync domain"));
    const auto itemId = JsonReader::parseId(request.args.value(1));
    if (!itemId)
        throw ApiError::badRequest(QStringLiteral("path holds an invalid identifier"));
    const JsonReader body(request.body);
    const qint64 rev = body.integer(QStringLiteral("rev"), 0, std::numeric_limits<qint64>::max());
    const QByteArray ct = body.bytes(QStringLiteral("ct"));
    if (ct.size() > maxItemBytes)
        throw ApiError(413, QStringLiteral("too_large"), QStringLiteral("sync item too large"));

    Account& account = m_accounts[request.who().userId];
    // Built from the parsed number, so "5" and "05" in the path reach the same item.
    const QString key = QString::number(domain) + u'/' + *itemId;
    const auto existing = account.items.constFind(key);
    // Only a revision above the stored one wins; an equal one is a concurrent write too.
    if (existing != account.items.cend() && rev <= existing->rev)
        return Reply::json({{QStringLiteral("current"), itemJson(*existing)}}, 409);

    // The old index entry has to go before the insert below replaces the item that holds its
    // number. With an item at change 7 and the counter at 9, an accepted write removes 7 and files
    // the item under 10, so a pull from 9 returns it once, in its newest form.
    if (existing != account.items.cend())
        account.byChange.erase(existing->change);
    Item item{domain, *itemId, rev, ct, ServerContext::now(), ++account.lastChange};
    account.byChange.emplace(item.change, key);
    account.items.insert(key, item);
    m_context.markChanged();
    return Reply::json(itemJson(item));
}

Reply SyncService::pull(const Request& request)
{
    bool ok = false;
    // A missing since reads as an empty string, fails to convert and is refused like any other
    // non-number.
    const qint64 since = request.query.queryItemValue(QStringLiteral("since")).toLongLong(&ok);
    if (!ok)
        throw ApiError::badRequest(QStringLiteral("since is missing or not a number"));
    int limit = defaultPageSize;
    if (request.query.hasQueryItem(QStringLiteral("limit"))) {
        limit = request.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit < 1)
            throw ApiError::badRequest(QStringLiteral("limit must be a positive number"));
        // Too large a limit is lowered quietly; only zero, negative or non-numeric ones are
        // refused.
        limit = std::min(limit, maxPageSize);
    }

    QJsonArray items;
    // With nothing new, next stays equal to since and the client can ask again from the same
    // place.
    qint64 next = since;
    // A lookup that doesn't insert, so pulling creates no account for a user who has stored
    // nothing.
    const auto account = m_accounts.constFind(request.who().userId);
    if (account != m_accounts.cend()) {
        // upper_bound starts strictly after since. With changes 4, 7 and 9, since 4 and limit 1
        // give item 7 and next 7; the following pull gives 9.
        for (auto it = account->byChange.upper_bound(since); it != account->byChange.end() && items.size() < limit; ++it) {
            items.append(itemJson(account->items.value(it->second)));
            next = it->first;
        }
    }
    return Reply::json({{QStringLiteral("items"), items}, {QStringLiteral("next"), next}});
}

QJsonObject SyncService::save() const
{
    QJsonObject accounts;
    for (auto it = m_accounts.cbegin(); it != m_accounts.cend(); ++it) {
        QJsonArray items;
        for (const Item& item : it->items) {
            QJsonObject entry = itemJson(item);
            // Replies leave the change number out, but load() needs it to rebuild the index.
            entry.insert(QStringLiteral("change"), item.change);
            items.append(entry);
        }
        accounts.insert(it.key(), QJsonObject{{QStringLiteral("lastChange"), it->lastChange}, {QStringLiteral("items"), items}});
    }
    return accounts;
}

void SyncService::load(const QJsonObject& state)
{
    for (auto it = state.constBegin(); it != state.constEnd(); ++it) {
        const QJsonObject object = it.value().toObject();
        Account& account = m_accounts[it.key()];
        // Restoring the counter keeps new changes numbered above those clients already hold as
        // next; starting over would hide later writes from them.
        account.lastChange = object.value(QStringLiteral("lastChange")).toInteger();
        for (const QJsonValue value : object.value(QStringLiteral("items")).toArray()) {
            const QJsonObject entry = value.toObject();
            Item item{entry.value(QStringLiteral("domain")).toInt(), entry.value(QStringLiteral("itemId")).toString(),
                      entry.value(QStringLiteral("rev")).toInteger(),
                      QByteArray::fromBase64(entry.value(QStringLiteral("ct")).toString().toLatin1()),
                      entry.value(QStringLiteral("updatedAt")).toInteger(), entry.value(QStringLiteral("change")).toInteger()};
            // Must be composed exactly as in put(), or a later write would miss the stored item
            // and skip the rev check.
            const QString key = QString::number(item.domain) + u'/' + item.itemId;
            account.byChange.emplace(item.change, key);
            account.items.insert(key, item);
        }
    }
}

} // namespace tessarin::testserver
