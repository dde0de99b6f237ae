#pragma once

#include "tools/testserver/Reply.h"
#include "tools/testserver/Request.h"

#include <QHash>
#include <QJsonObject>
#include <map>

namespace tessarin::testserver {

class Router;
struct ServerContext;

// Encrypted account-sync items, per account. A write is a compare-and-set on the revision;
// every accepted write gets the account's next change number, which is the pull cursor.
class SyncService {
public:
    explicit SyncService(ServerContext& context) : m_context(context) {}
    void addRoutes(Router& router);

    static constexpr int defaultPageSize = 100;
    static constexpr int maxPageSize = 500;
    static constexpr int maxItemBytes = 256 * 1024;

    QJsonObject save() const;
    void load(const QJsonObject& state);

private:
    struct Item {
        int domain = 0;
        QString itemId;
        qint64 rev = 0;
        QByteArray ct;
        qint64 updatedAt = 0;
        qint64 change = 0;
    };
    struct Account {
        qint64 lastChange = 0;
        QHash<QString, Item> items;    // domain + "/" + item id
        std::map<qint64, QString> byChange; // change number -> item key
    };

    static QJsonObject itemJson(const Item& item);
    Reply put(const Request& request);
    Reply pull(const Request& request);

    ServerContext& m_context;
    QHash<QString, Account> m_accounts;
};

} // namespace tessarin::testserver
