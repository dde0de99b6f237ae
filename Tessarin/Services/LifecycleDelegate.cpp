/*
 * Answers quit requests and delays the exit until the model has closed. shouldTerminate() starts
 * prepare(), which awaits the model and replies through terminationReplied(). A failed close
 * clears m_terminating, so the user can quit again; after a successful one it stays set.
 */
#include "Tessarin/Services/LifecycleDelegate.h"

#include "Tessarin/Model/AppModel.h"

#include <QMessageBox>

namespace tessarin {

LifecycleDelegate::LifecycleDelegate(QObject* parent)
    : QObject(parent), m_alert([] {
          QMessageBox box(QMessageBox::Warning, tr("暂时无法退出"), tr("暂时无法退出"), QMessageBox::NoButton);
          box.setInformativeText(tr("聊天数据库尚未关闭，请稍后再试。"));
          box.addButton(tr("好"), QMessageBox::AcceptRole);
          box.exec();
      })
{
}

LifecycleDelegate::Answer LifecycleDelegate::shouldTerminate()
{
    if (m_terminating)
        return Answer::terminateLater;
    if (!m_model)
        return Answer::terminateNow;
    m_terminating = true;
    prepare(m_model);
    return Answer::terminateLater;
}

QCoro::Task<void> LifecycleDelegate::prepare(AppModel* model)
{
    // The delegate may be destroyed during the await, so members are touched only after this guard
    // is checked.
    QPointer<LifecycleDelegate> self(this);
    bool closed = true;
    try {
        QCoro::Task<void> preparing = model->prepareForTermination();
        co_await std::move(preparing);
    } catch (...) {
        closed = false;
    }
    if (!self)
        co_return;
    if (closed) {
        m_closed = true;
        emit terminationReplied(true);
        co_return;
    }
    m_terminating = false;
    emit terminationReplied(false);
    m_alert();
}

} // namespace tessarin
