/*
 * Takes the application's other windows off the screen while the model is locked and settles what
 * becomes of them afterwards. phaseChanged chooses between draw, which closes popups and records
 * in m_hidden the windows it hides, and lift, which empties that list. The constructor runs
 * phaseChanged itself, so a model that is already locked needs no signal.
 */
#include "Tessarin/Shell/LockCurtain.h"

#include "Tessarin/CallWindow/CallWindowController.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Settings/SettingsWindow.h"

#include <QApplication>
#include <QToolTip>
#include <QWidget>

namespace tessarin {

LockCurtain::LockCurtain(AppModel* model, QWidget* mainWindowContent)
    : QObject(mainWindowContent), m_model(model), m_content(mainWindowContent)
{
    if (model)
        connect(model, &AppModel::phaseChanged, this, &LockCurtain::phaseChanged);
    phaseChanged();
}

void LockCurtain::phaseChanged()
{
    if (!m_model)
        return;
    const AppPhase phase = m_model->phase();
    if (phase.is(AppPhase::Kind::locked))
        draw();
    else if (m_drawn)
        lift(phase.is(AppPhase::Kind::ready));
}

bool LockCurtain::staysVisible(const QWidget* window) const
{
    return (m_content && window == m_content->window()) || qobject_cast<const SettingsWindow*>(window) ||
           qobject_cast<const CallWindowController*>(window);
}

void LockCurtain::draw()
{
    m_drawn = true;
    QToolTip::hideText();
    // Each close takes one popup off the stack; a popup that refuses is hidden instead.
    for (int guard = 0; guard < 64; ++guard) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        if (!popup->close())
            popup->hide();
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // A window that was hidden before the lock is not recorded, so unlocking does not open it.
        // A repeated draw skips the windows that are still hidden, too.
        if (!window->isVisible() || staysVisible(window) || (window->windowFlags() & Qt::Popup) == Qt::Popup)
            continue;
        // Hidden rather than closed, so a draft or an edit in progress is still there after unlocking.
        window->hide();
        m_hidden.append(window);
    }
}

void LockCurtain::lift(bool reshow)
{
    m_drawn = false;
    // The list is emptied before the loop, so code that show or close sets off finds the curtain
    // already lifted. The QPointers turn null for windows destroyed meanwhile.
    const QList<QPointer<QWidget>> hidden = std::exchange(m_hidden, {});
    for (const QPointer<QWidget>& window : hidden) {
        if (!window)
            continue;
        if (reshow)
            window->show();
        else
            window->close();
    }
}

} // namespace tessarin
