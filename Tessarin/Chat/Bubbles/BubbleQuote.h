#pragma once

#include "Tessarin/Chat/Bubbles/BubblePart.h"

#include <functional>

namespace tessarin {

// The quoted message under a bubble: sender and preview on a faint box, greyed out when the
// quoted message cannot be located; a click locates it when it can. A plain stand-in until
// the timeline's quote block takes its place.
class BubbleQuote : public BubblePart {
    Q_OBJECT
public:
    struct Inputs {
        QString senderName;
        QString preview;
        bool outgoing = false;
        bool unavailable = false;
        std::function<void()> onLocate;
    };

    explicit BubbleQuote(Inputs inputs, QWidget* parent = nullptr);

    const Inputs& inputs() const { return m_inputs; }
    QString line() const;
    QSize sizeForWidth(int limit) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Inputs m_inputs;
};

} // namespace tessarin
