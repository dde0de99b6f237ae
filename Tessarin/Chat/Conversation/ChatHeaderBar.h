#pragma once

#include "Tessarin/Chat/Conversation/HeaderStatus.h"
#include "Tessarin/Design/DesignTokens.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace tessarin {

class ChatHeaderButton;
class CompactBackButton;

// The 52-point top row of an open conversation: selection summary, back button (compact
// layout), title with typing hint and status line, and the history, call and information
// buttons. It draws what the page hands it and reports clicks.
class ChatHeaderBar : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool selectionActive = false;
        int selectedCount = 0;
        bool hasBack = false;
        QString title;
        HeaderStatus status;
        bool showingChatInfo = false;
        bool historyAvailable = false;
        bool callAvailable = false; // a call peer and calls are there
        bool callInProgress = false;
        friend bool operator==(const State&, const State&) = default;
    };

    static constexpr int barHeight = 52;

    explicit ChatHeaderBar(QWidget* parent = nullptr);
    void setState(const State& state);
    const State& state() const { return m_state; }

    QPushButton* cancelSelectionButton() const { return m_cancel; }
    QLabel* selectionCountLabel() const { return m_count; }
    CompactBackButton* backButton() const { return m_back; }
    QPushButton* titleButton() const { return m_titleButton; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* statusLabel() const { return m_status; }
    ChatHeaderButton* historyButton() const { return m_history; }
    ChatHeaderButton* callButton() const { return m_call; }
    ChatHeaderButton* infoButton() const { return m_info; }

signals:
    void cancelSelectionRequested();
    void backRequested();
    void chatInfoToggled();
    void historyRequested();
    void callRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    State m_state;
    const ColorToken* m_statusColor = nullptr;
    QPushButton* m_cancel;
    QLabel* m_count;
    CompactBackButton* m_back;
    QPushButton* m_titleButton;
    QLabel* m_title;
    QLabel* m_status;
    ChatHeaderButton* m_history;
    ChatHeaderButton* m_call;
    ChatHeaderButton* m_info;
};

} // namespace tessarin
