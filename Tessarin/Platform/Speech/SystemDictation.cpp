/*
 * Triggers menu items by object name to start and stop dictation, and logs how each attempt went.
 * start() and stop() hand a fixed name to performMenuAction(), which settles on a menu bar and
 * lets performIn() search it. Their answer tells that an item was triggered, not that dictation
 * began. No state is kept between calls, so stop() does not depend on an earlier start().
 */
#include "Tessarin/Platform/Speech/SystemDictation.h"

#include <QAction>
#include <QApplication>
#include <QInputMethod>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace tessarin::SystemDictation {

namespace {

Q_LOGGING_CATEGORY(systemDictationLog, "com.vemlo.tessarin.dictation")

QMenuBar* applicationMenu(QMenuBar* given)
{
    if (given)
        return given;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The first main window with a menu widget decides: if that widget is not a QMenuBar, the
        // cast gives null and no later window is tried.
        if (auto* main = qobject_cast<QMainWindow*>(window); main && main->menuWidget())
            return qobject_cast<QMenuBar*>(main->menuWidget());
    }
    return nullptr;
}

bool performIn(const QList<QAction*>& actions, const QString& name)
{
    for (QAction* action : actions) {
        // A disabled or hidden match does not end the search: a later item of the same name can
        // still be triggered.
        if (action->objectName() == name && action->isEnabled() && action->isVisible()) {
            action->trigger();
            return true;
        }
        if (QMenu* submenu = action->menu()) {
            // Menus bring their items' state up to date when they are about to show.
            emit submenu->aboutToShow();
            if (performIn(submenu->actions(), name))
                return true;
        }
    }
    return false;
}

const char* word(bool value) { return value ? "true" : "false"; }

} // namespace

bool performMenuAction(QMenuBar* mainMenu, const QString& action)
{
    QMenuBar* menu = applicationMenu(mainMenu);
    return menu && performIn(menu->actions(), action);
}

QString currentInputSource()
{
    if (!QGuiApplication::focusObject() || !QGuiApplication::inputMethod())
        return QStringLiteral("-");
    const QString name = QGuiApplication::inputMethod()->locale().name();
    return name.isEmpty() ? QStringLiteral("-") : name;
}

void log(const QString& message) { qCInfo(systemDictationLog, "%s", qUtf8Printable(message)); }

bool start(QMenuBar* mainMenu)
{
    const bool ok = performMenuAction(mainMenu, QStringLiteral("startDictation:"));
    qCInfo(systemDictationLog, "开始听写 ok=%s inputSource=%s", word(ok), qUtf8Printable(currentInputSource()));
    return ok;
}

bool stop(QMenuBar* mainMenu)
{
    const bool ok = performMenuAction(mainMenu, QStringLiteral("stopDictation:"));
    qCInfo(systemDictationLog, "停止听写 viaMenu=%s inputSource=%s", word(ok), qUtf8Printable(currentInputSource()));
    return ok;
}

} // namespace tessarin::SystemDictation
