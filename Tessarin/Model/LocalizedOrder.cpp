#include "Tessarin/Model/LocalizedOrder.h"

#include <QLocale>

namespace tessarin {

QCollator localizedStandardCollator()
{
    // The interface is Chinese or English; the "C" locale (no language set) would compare bytes
    // and ignore the numeric mode, so it reads as English.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale();
    QCollator collator{locale};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace tessarin
