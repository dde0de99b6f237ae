#pragma once

#include <QHash>
#include <QString>

#include <array>
#include <cstddef>

namespace tessarin {

// A hash from row ids to values, kept as many small hashes chosen by the id's hash. Each small
// hash grows on its own, a few hundred entries at a time: one QHash of every row rehashes all of
// them at once when it grows (at 65,536 rows that stalled a frame for 30-40 ms).
template <typename Value>
class RowIdHash {
public:
    // Null when absent; valid until the next change of the table.
    const Value* find(const QString& id) const
    {
        const Shard& shard = shardOf(id);
        const auto it = shard.constFind(id);
        return it == shard.cend() ? nullptr : &*it;
    }
    bool contains(const QString& id) const { return shardOf(id).contains(id); }
    Value value(const QString& id, const Value& fallback = Value()) const { return shardOf(id).value(id, fallback); }
    void insert(const QString& id, const Value& value)
    {
        Shard& shard = shardOf(id);
        const qsizetype before = shard.size();
        shard.insert(id, value);
        m_size += shard.size() - before;
    }
    void remove(const QString& id)
    {
        m_size -= shardOf(id).remove(id) ? 1 : 0;
    }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // Calls `change(value)` with a reference to every value.
    template <typename Change>
    void changeEach(Change change)
    {
        for (Shard& shard : m_shards) {
            for (auto it = shard.begin(); it != shard.end(); ++it)
                change(it.value());
        }
    }

private:
    using Shard = QHash<QString, Value>;
    static constexpr std::size_t shardCount = 64;
    static std::size_t indexOf(const QString& id) { return qHash(id, std::size_t(0)) % shardCount; }
    Shard& shardOf(const QString& id) { return m_shards[indexOf(id)]; }
    const Shard& shardOf(const QString& id) const { return m_shards[indexOf(id)]; }

    std::array<Shard, shardCount> m_shards;
    qsizetype m_size = 0;
};

} // namespace tessarin
