#pragma once

#include "Tessarin/Chat/Bubbles/MessageRowState.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <QtGlobal>

#include <memory>

namespace tessarin {

// One row state per loaded message of the open conversation, owned by the conversation page.
// Rows share the object of their message, so a pruned state lives on only in rows still shown.
// A state no row holds any more and that holds nothing is let go as new ones are made: a long
// scroll through the history would otherwise keep an object for every message it showed.
class MessageRowStateStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::shared_ptr<MessageRowState> state(const MessageID& messageID);
    // Keeps exactly the states of the given ids; creates none.
    void prune(const QList<MessageID>& keeping);
    void prune(const QSet<MessageID>& keeping);
    // Drops the states of the given ids.
    void forget(const QList<MessageID>& ids);

    const QHash<MessageID, std::shared_ptr<MessageRowState>>& states() const { return m_states; }

private:
    void dropUnused();

    QHash<MessageID, std::shared_ptr<MessageRowState>> m_states;
    qsizetype m_sweepAt = 256; // the number of states at which unused ones are let go next
};

} // namespace tessarin
