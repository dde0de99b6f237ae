#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace tessarin {

class Spinner;

// The recording strip that stands in the composer's tool row while a voice message is
// recorded: a round cancel button and a wide send button with the elapsed time and a live
// level meter, which reads "发送" under the pointer and shows a spinner while the microphone
// opens. It holds no recording logic; the composer hands in the state and the two actions.
class VoiceMessageControls : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 36;
    static constexpr int sendMaximumWidth = 220;
    static constexpr int meterBars = 8;

    struct Inputs {
        bool isStarting = false;
        QString elapsed;
        double level = 0;
        std::function<void()> onCancel;
        std::function<void()> onSend;
    };

    explicit VoiceMessageControls(QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    bool hoveringSend() const;

    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* sendButton() const { return m_send; }
    // Bar i of the meter at a level: 14 × level + 4 points for even bars, 9 × level + 4 for odd.
    static double meterBarHeight(int bar, double level);
    // "m:ss" of elapsed milliseconds, 65432 giving "1:05".
    static QString elapsedText(qint64 milliseconds);

private:
    Inputs m_inputs;
    QAbstractButton* m_cancel;
    QAbstractButton* m_send;
};

} // namespace tessarin
