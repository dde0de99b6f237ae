/*
 * Watches the events of the whole application through one filter on the application object and,
 * when a scroll area is shown, creates a hover thumb as its child.
 */
#include "Tessarin/Design/HoverScrollInstaller.h"

#include "Tessarin/Design/HoverScrollThumb.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>

namespace tessarin {

void HoverScrollInstaller::install()
{
    static HoverScrollInstaller* installed = nullptr;
    if (installed || !qApp)
        return;
    installed = new HoverScrollInstaller(qApp);
    qApp->installEventFilter(installed);
}

bool HoverScrollInstaller::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        auto* area = qobject_cast<QAbstractScrollArea*>(watched);
        // The thumb's constructor switches this policy off, so a later show adds no second thumb.
        if (area && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
            !area->findChild<HoverScrollThumb*>(QString(), Qt::FindDirectChildrenOnly))
            new HoverScrollThumb(area);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tessarin
