#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QHash>
#include <QObject>
#include <QPointer>

namespace tessarin {

// A message's presentation state that survives the rebuilding of its row.
class MessageRowState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool imagesExpanded() const { return m_imagesExpanded; }
    bool translationRequested() const { return m_translationRequested; }
    bool translationHidden() const { return m_translationHidden; }
    void setImagesExpanded(bool value) { assign(m_imagesExpanded, value); }
    void setTranslationRequested(bool value) { assign(m_translationRequested, value); }
    void setTranslationHidden(bool value) { assign(m_translationHidden, value); }

signals:
    void changed();

private:
    void assign(bool& field, bool value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
    }
    bool m_imagesExpanded = false;
    bool m_translationRequested = false;
    bool m_translationHidden = false;
};

// The conversation page's row states by message id.
class MessageRowStateStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The stored state, or a new one stored under the id.
    MessageRowState* state(const MessageID& id);
    const QHash<MessageID, MessageRowState*>& states() const { return m_states; }
    // Keeps only the states of these messages; the survivors are the same objects.
    void prune(const QSet<MessageID>& keeping);

private:
    QHash<MessageID, MessageRowState*> m_states;
};

} // namespace tessarin
