#pragma once

// Stand-in for the message selection of the bubbles and composer pieces; replaced by theirs.

#include "TessarinCore/Identifiers/TypedID.h"

#include <QList>
#include <QObject>
#include <QSet>

namespace tessarin {

// Multi-selection of one conversation: whether the mode is on and which messages are ticked.
class MacMessageSelection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isActive() const { return m_active; }
    const QSet<MessageID>& selected() const { return m_selected; }
    void setActive(bool active);
    void setSelected(const QSet<MessageID>& selected);

    void toggle(const MessageID& id);
    // Adds every id from the selected one nearest to `id` (the earlier on a tie) up to `id`.
    void selectRange(const MessageID& id, const QList<MessageID>& ordered);
    void end();

signals:
    void changed();

private:
    bool m_active = false;
    QSet<MessageID> m_selected;
};

} // namespace tessarin
