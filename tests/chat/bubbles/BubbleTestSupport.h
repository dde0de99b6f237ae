/*
 * Lets the bubble tests run timed behaviour without waiting and build encoded message payloads in
 * one call. Scheduled actions sit in a list until the test moves the clock far enough, then run
 * inside that call on the test's own thread. The payload builders fill the attachment fields with
 * fixed values, so a test passes just the parts it cares about.
 */
#pragma once

#include "Tessarin/Chat/Bubbles/DelayScheduler.h"
#include "Tessarin/Chat/Bubbles/MessageBubbleInputs.h"
#include "TessarinKit/Payload/MessagePayload.h"


#include <algorithm>
#include <vector>

namespace tessarin::test {

// A scheduler on a manual clock: advance() fires what became due, in order.
class ManualScheduler final : public DelayScheduler {
public:
    Handle after(int milliseconds, std::function<void()> action) override
    {
        // The caller holds the one strong reference. The entry keeps a weak one, so dropping the
        // handle cancels the action.
        auto handle = std::make_shared<int>(0);
        m_entries.push_back({m_now + milliseconds, handle, std::move(action)});
        return handle;
    }
    void advance(int milliseconds)
    {
        const qint64 target = m_now + milliseconds;
        // The search starts again after each action, because an action may schedule another: from
        // 0, advance(100) runs one due at 40 and then one it adds with after(50), due at 90.
        for (;;) {
            auto next = std::min_element(m_entries.begin(), m_entries.end(),
                                         [](const Entry& a, const Entry& b) { return a.due < b.due; });
            if (next == m_entries.end() || next->due > target)
                break;
            // The entry leaves the list before it runs: an action that calls after() may
            // reallocate m_entries and invalidate the iterator.
            Entry entry = std::move(*next);
            m_entries.erase(next);
            m_now = entry.due;
            if (!entry.handle.expired())
                entry.action();
        }
        m_now = target;
    }

private:
    struct Entry {
        qint64 due;
        std::weak_ptr<void> handle;
        std::function<void()> action;
    };
    qint64 m_now = 0;
    std::vector<Entry> m_entries;
};

inline MessagePayload::Attachment attachment(const QString& blobHex, std::optional<QString> name = std::nullopt)
{
    MessagePayload::Attachment a;
    a.blobId = blobHex;
    a.key = a.noncePrefix = a.sha256 = QStringLiteral("AAAA");
    a.size = 10;
    a.name = std::move(name);
    return a;
}

inline QByteArray payload(MessagePayload::Kind kind, QList<MessagePayload::Attachment> attachments = {},
                          std::optional<MessagePayload::Quote> quote = std::nullopt)
{
    MessagePayload p;
    p.t = kind;
    if (!attachments.isEmpty())
        p.att = std::move(attachments);
    p.quote = std::move(quote);
    return p.encode();
}

inline QString blobHex(int n)
{
    // Padded to 32 hex digits: 10 becomes 31 zeros and an "a".
    return QString::number(n, 16).rightJustified(32, QLatin1Char('0'));
}

} // namespace tessarin::test
