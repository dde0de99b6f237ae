#pragma once

#include "Tessarin/Model/AppModel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

namespace tessarin {

class AppModel;

// Holds back the end of the process until the model has stopped its tasks, its session and
// the chat database. A failed close cancels the quit with an alert.
class LifecycleDelegate : public QObject {
    Q_OBJECT
public:
    enum class Answer { terminateNow, terminateLater };
    // Shows the "暂时无法退出" alert; a test replaces it.
    using Alert = std::function<void()>;

    explicit LifecycleDelegate(QObject* parent = nullptr);

    void setModel(AppModel* model) { m_model = model; }
    void setAlert(Alert alert) { m_alert = std::move(alert); }
    bool terminating() const { return m_terminating; }
    // Nothing is left to close: no model, or the model has closed for the quit.
    bool readyToTerminate() const { return !m_model || m_closed; }

    // A quit request. Later means: the answer comes through terminationReplied().
    Answer shouldTerminate();

signals:
    // true: end the process now; false: the quit was cancelled.
    void terminationReplied(bool terminate);

private:
    QCoro::Task<void> prepare(AppModel* model);

    QPointer<AppModel> m_model;
    bool m_terminating = false;
    bool m_closed = false;
    Alert m_alert;
};

} // namespace tessarin
