#pragma once

#include "Tessarin/Chat/Bubbles/BubblePart.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QSize>

#include <functional>
#include <optional>

namespace tessarin {

// The call record in the timeline: a small bubble with a phone glyph, the status line worded for
// this side, and a tail towards the sender; a click calls again when that is offered.
class CallRecordBubble : public BubblePart {
    Q_OBJECT
public:
    // The tail lies inside the widget, beside the body, on the sender's side.
    static constexpr int tailWidth = 5;
    // Every bubble's tail: its size and how far below the bubble's top it starts.
    static constexpr QSize tailSize{tailWidth, 10};
    static constexpr int tailDrop = 12;

    CallRecordBubble(const MessageRecord& message, bool isOutgoing, std::function<void()> onCallAgain,
                     QWidget* parent = nullptr);

    static QString statusText(const std::optional<QString>& status, std::optional<qint64> duration, bool outgoing);
    static QString formatDuration(qint64 seconds);
    QString status() const { return m_status; }
    bool offersCallAgain() const { return bool(m_onCallAgain); }
    QSize sizeForWidth(int limit) const override;
    // A call this side missed is the one drawn in red.
    bool showsMissedInRed() const;
    QRect bodyRect() const;
    QRect glyphRect() const;
    QRect tailRect() const;
    QColor textColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QString> m_outcome;
    QString m_status;
    bool m_outgoing;
    std::function<void()> m_onCallAgain;
};

} // namespace tessarin
