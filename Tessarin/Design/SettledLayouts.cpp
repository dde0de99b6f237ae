/*
 * Delivers posted layout requests for all objects of the calling thread, in six rounds.
 */
#include "Tessarin/Design/SettledLayouts.h"

#include <QCoreApplication>
#include <QEvent>

namespace tessarin {

void settlePostedLayouts()
{
    for (int pass = 0; pass < 6; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace tessarin
