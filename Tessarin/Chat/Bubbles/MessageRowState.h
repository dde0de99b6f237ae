#pragma once

#include <QObject>

#include <memory>

namespace tessarin {

struct VoiceBubbleState;

// Per-message presentation state that outlives the rebuilding of its row. Setting a flag to
// the value it holds notifies nobody.
class MessageRowState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool imagesExpanded READ imagesExpanded WRITE setImagesExpanded NOTIFY changed)
    Q_PROPERTY(bool translationRequested READ translationRequested WRITE setTranslationRequested NOTIFY changed)
    Q_PROPERTY(bool translationHidden READ translationHidden WRITE setTranslationHidden NOTIFY changed)
public:
    using QObject::QObject;

    bool imagesExpanded() const { return m_imagesExpanded; }
    bool translationRequested() const { return m_translationRequested; }
    bool translationHidden() const { return m_translationHidden; }
    void setImagesExpanded(bool value) { assign(m_imagesExpanded, value); }
    void setTranslationRequested(bool value) { assign(m_translationRequested, value); }
    void setTranslationHidden(bool value) { assign(m_translationHidden, value); }
    // The voice bubble's playback and transcript state, made by the first bubble that needs it.
    std::shared_ptr<VoiceBubbleState>& voiceBubble() { return m_voiceBubble; }
    // Nothing set yet: a new state would be the same.
    bool holdsNothing() const
    {
        return !m_imagesExpanded && !m_translationRequested && !m_translationHidden && !m_voiceBubble;
    }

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
    std::shared_ptr<VoiceBubbleState> m_voiceBubble;
};

} // namespace tessarin
