#pragma once

#include "Tessarin/Chat/Bubbles/BubblePart.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <functional>
#include <optional>

namespace tessarin {

// A plain stand-in for the call-record bubble of the calls screens: the status line, and a
// click calls again when that is offered.
class CallRecordBubble : public BubblePart {
    Q_OBJECT
public:
    CallRecordBubble(const MessageRecord& message, bool isOutgoing, std::function<void()> onCallAgain,
                     QWidget* parent = nullptr);

    static QString statusText(const std::optional<QString>& status, std::optional<qint64> duration, bool outgoing);
    static QString formatDuration(qint64 seconds);
    QString status() const { return m_status; }
    bool offersCallAgain() const { return bool(m_onCallAgain); }
    QSize sizeForWidth(int limit) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_status;
    bool m_outgoing;
    std::function<void()> m_onCallAgain;
};

} // namespace tessarin
