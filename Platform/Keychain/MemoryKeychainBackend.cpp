/*
 * Keeps items in a hash keyed by service and account, and planted failures in a second hash keyed
 * by account alone. Reads, writes and removals look for a planted failure first and return it
 * before touching the items, so a failing write changes nothing. The inspection methods skip that
 * check and show what is stored even while calls fail.
 */
#include "Platform/Keychain/MemoryKeychainBackend.h"

namespace tessarin {

// The service plays no part: a failure planted for one account applies to its items under every
// service.
std::optional<KeychainResult> MemoryKeychainBackend::plantedFailure(const QString& account) const
{
    auto it = m_failures.constFind(account);
    if (it == m_failures.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<KeychainResult> MemoryKeychainBackend::read(QString service, QString account)
{
    if (auto failure = plantedFailure(account))
        co_return *failure;
    auto it = m_items.constFind({service, account});
    if (it == m_items.constEnd())
        co_return KeychainResult{KeychainResult::itemNotFound, QStringLiteral("Entry not found"), {}};
    co_return KeychainResult{KeychainResult::success, {}, it->data};
}

QCoro::Task<KeychainResult> MemoryKeychainBackend::write(QString service, QString account, QByteArray data,
                                                         KeychainAccessibility accessibility)
{
    if (auto failure = plantedFailure(account))
        co_return *failure;
    // insert() replaces the value of an existing key, so a second write updates the accessibility
    // along with the data.
    m_items.insert({service, account}, Item{data, accessibility});
    co_return KeychainResult{};
}

QCoro::Task<KeychainResult> MemoryKeychainBackend::remove(QString service, QString account)
{
    if (auto failure = plantedFailure(account))
        co_return *failure;
    // remove() returns how many entries it erased, so 0 means that the item was not there.
    if (m_items.remove({service, account}) == 0)
        co_return KeychainResult{KeychainResult::itemNotFound, QStringLiteral("Entry not found"), {}};
    co_return KeychainResult{};
}

std::optional<MemoryKeychainBackend::Item> MemoryKeychainBackend::item(const QString& service,
                                                                       const QString& account) const
{
    auto it = m_items.constFind({service, account});
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

// Walks the whole hash, as it cannot be searched by half a key. With the items (a, x), (a, y) and
// (b, x), counting service a gives 2.
qsizetype MemoryKeychainBackend::itemCount(const QString& service) const
{
    qsizetype count = 0;
    for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it)
        count += it.key().first == service ? 1 : 0;
    return count;
}

void MemoryKeychainBackend::setFailure(const QString& account, int status, const QString& message)
{
    // Success clears the entry; stored as a failure, it would make calls report success without
    // doing their work.
    if (status == KeychainResult::success)
        m_failures.remove(account);
    else
        m_failures.insert(account, KeychainResult{status, message, {}});
}

} // namespace tessarin
