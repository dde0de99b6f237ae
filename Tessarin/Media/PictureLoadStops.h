#pragma once

#include <QHash>
#include <QSet>

#include <stop_token>

namespace tessarin {

// A painted view's pictures still loading, each with the stop that takes it back: stops and
// forgets every one but those of `kept`.
template <typename Key>
void stopPictureLoadsBut(QHash<Key, std::stop_source>& loading, const QSet<Key>& kept)
{
    for (auto each = loading.begin(); each != loading.end();) {
        if (kept.contains(each.key())) {
            ++each;
            continue;
        }
        each->request_stop();
        each = loading.erase(each);
    }
}

} // namespace tessarin
