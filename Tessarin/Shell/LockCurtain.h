#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace tessarin {

class AppModel;

// Keeps the account out of sight while the model is locked: menus, popovers and tooltips close,
// and every other window of the application is hidden, except the main window (which shows the
// lock screen), the settings window (which shows its own) and a running call's window. Unlocking
// brings the hidden windows back; leaving the lock any other way closes them.
class LockCurtain : public QObject {
    Q_OBJECT
public:
    // `mainWindowContent` is any widget inside the main window.
    LockCurtain(AppModel* model, QWidget* mainWindowContent);

    const QList<QPointer<QWidget>>& hiddenWindows() const { return m_hidden; }

private:
    void phaseChanged();
    void draw();
    void lift(bool reshow);
    bool staysVisible(const QWidget* window) const;

    QPointer<AppModel> m_model;
    QPointer<QWidget> m_content;
    bool m_drawn = false;
    QList<QPointer<QWidget>> m_hidden;
};

} // namespace tessarin
