#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QList>
#include <QObject>
#include <QSet>

namespace tessarin {

// The multi-selection of the open conversation: whether selection mode is on and which
// messages are ticked. Each property notifies only its own observers, and only on a real
// change, except where an operation says it always notifies; `changed` follows both.
class MacMessageSelection : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY isActiveChanged)
public:
    using QObject::QObject;

    bool isActive() const { return m_active; }
    const QSet<MessageID>& selected() const { return m_selected; }
    void setActive(bool active);
    void setSelected(const QSet<MessageID>& selected);

    // Removes the id when ticked, else ticks it; always notifies.
    void toggle(const MessageID& id);
    // Shift-click: ticks everything from the ticked message nearest to `id` (the earlier on a
    // tie) up to `id`, one insertion at a time; nothing without an anchor or when `id` is not
    // in `ordered`.
    void selectRange(const MessageID& id, const QList<MessageID>& ordered);
    // Leaves selection mode and empties the selection (that is always notified).
    void end();

signals:
    void isActiveChanged();
    void selectedChanged();
    void changed();

private:
    void notifySelected();

    bool m_active = false;
    QSet<MessageID> m_selected;
};

} // namespace tessarin
