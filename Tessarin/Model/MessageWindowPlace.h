#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/ChatHistoryPlace.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

namespace tessarin {

class AppModel;

// Where the model's message window lies in its whole conversation (how many messages come
// before and after it), read again off the main thread after every change of the window; and
// the way to any message of the conversation by its position, for a scroll thumb that stands
// for the whole conversation and for its first message.
class MessageWindowPlace : public QObject {
    Q_OBJECT
public:
    explicit MessageWindowPlace(AppModel* model, QObject* parent = nullptr);

    // Of the window the model holds now; zeros and not current until read.
    ChatHistoryPlace place() const { return m_place; }
    bool isCurrent() const { return m_current; }
    // Holds the model's window around the message at `position` (0: the first ever) as locating
    // a search hit does, and returns it; none when there is no such message or the selection
    // moved meanwhile.
    QCoro::Task<std::optional<MessageID>> show(qint64 position);

signals:
    void changed();

private:
    void read();

    QPointer<AppModel> m_model;
    ChatHistoryPlace m_place;
    bool m_current = false;
    quint64 m_reads = 0;
};

} // namespace tessarin
