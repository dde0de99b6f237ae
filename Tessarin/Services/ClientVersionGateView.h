/*
 * A widget that mirrors the admission's checking and error states and passes clicks on to the
 * updater or the retry callback.
 */
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tessarin {

class ClientVersionAdmission;
class DirectUpdater;

// "需要更新": shown instead of the window's content while the version gate blocks this build.
class ClientVersionGateView : public QWidget {
    Q_OBJECT
public:
    ClientVersionGateView(ClientVersionAdmission* admission, DirectUpdater* updater, std::function<void()> retry,
                          QWidget* parent = nullptr);

    QLabel* messageLabel() const { return m_message; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* updateButton() const { return m_update; }
    QWidget* progressRow() const { return m_progress; }

private:
    void refresh();

    // Neither this object nor the updater is deleted by the view. The admission must not be null;
    // the updater may be, which leaves the update button disabled.
    ClientVersionAdmission* m_admission;
    DirectUpdater* m_updater;
    QLabel* m_message;
    QWidget* m_progress;
    QPushButton* m_update;
    QPushButton* m_retry;
};

} // namespace tessarin
