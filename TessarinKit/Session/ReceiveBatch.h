#pragma once

#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Session/OpenedEnvelope.h"
#include "TessarinStorage/ChatStore/Records/IncomingMessage.h"

#include <QElapsedTimer>
#include <QFuture>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tessarin {

// Received messages waiting to be written together. Deliveries taken in at once store their
// messages in a few transactions, one after another, and each is acknowledged only after the
// transaction that holds it committed. While one commits, the next messages are taken in.
struct ReceiveBatch {
    // Most deliveries taken in at once.
    static constexpr int capacity = 256;
    // Waiting messages that are handed to a commit of their own while a burst goes on.
    static constexpr std::size_t commitAfter = 16;

    struct Entry {
        IncomingMessage message;
        MessagePayload payload;
        qint64 sequence = 0;
    };
    std::vector<Entry> entries;

    // Entries handed over and the commit writing them, which has not been seen to end yet.
    struct Commit {
        std::vector<Entry> entries;
        QFuture<OffMainThreadOutcome<std::vector<IncomingMessage::Outcome>>> outcomes;
    };
    std::optional<Commit> committing;
    // The envelope being received, opened ahead on a worker thread.
    std::optional<OpenedEnvelope> opened;
    // This thread's work on the batch since the event loop last ran: taking messages in and
    // announcing commits share one allowance.
    QElapsedTimer working;

    ReceiveBatch() { working.start(); }

    // A copy of a waiting message joins the batch too; the store keeps one and the copy is
    // acknowledged with it.
    bool holds(const MessageID& messageID) const
    {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const Entry& entry) { return entry.message.record.msgID == messageID; });
    }

    // Kinds that are only stored as a message and read nothing a waiting message could change.
    static bool defers(MessagePayload::Kind kind)
    {
        using Kind = MessagePayload::Kind;
        return kind == Kind::text || kind == Kind::image || kind == Kind::file || kind == Kind::voice
               || kind == Kind::deviceAdded;
    }

    // Whether the store's checks read with an envelope opened ahead may stand in for reading them
    // now, with the store's peer-keys generation at `generation`. Read ahead, they can miss what
    // the burst changed since: only a plain message whose checks all let it in takes them (its
    // commit finds a copy stored meanwhile, or a clearing, again; a new pin or device list moves
    // the generation). Anything else is read again.
    static bool checksReadAheadHold(const OpenedEnvelope& opened, std::uint64_t generation)
    {
        const ReceiveChecks& checks = opened.checks;
        return opened.checksGeneration == generation && opened.payload && defers(opened.payload->t) && checks.sender
               && checks.senderDeviceListed && !checks.messageStored && !checks.envelopeCleared;
    }
};

} // namespace tessarin
