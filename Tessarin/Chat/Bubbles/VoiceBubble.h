#pragma once

#include "Tessarin/Chat/Bubbles/BubblePart.h"
#include "Tessarin/Chat/Bubbles/MessageTextAction.h"

#include <QUrl>

#include <functional>
#include <optional>

namespace tessarin {

// A plain stand-in for the voice-message view of the voice screens: the duration on the
// bubble's fill and an unread dot; a click marks a downloaded message viewed or downloads it.
class VoiceBubble : public BubblePart {
    Q_OBJECT
public:
    struct Inputs {
        qint64 durationMs = 0;
        QByteArray waveform;
        std::optional<QUrl> localURL;
        bool outgoing = false;
        bool isUnread = false;
        std::function<void()> onNeedsDownload;
        std::function<void()> onViewed;
        QList<MessageTextAction> messageActions;
    };

    explicit VoiceBubble(Inputs inputs, QWidget* parent = nullptr);

    const Inputs& inputs() const { return m_inputs; }
    QSize sizeForWidth(int limit) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    Inputs m_inputs;
};

} // namespace tessarin
