/*
 * Formats an attachment's size with one decimal, following the default QLocale's conventions.
 */
#include "TessarinStorage/ChatStore/Records/AttachmentRecord.h"

#include <QLocale>

namespace tessarin {

QString AttachmentRecord::formattedSize() const
{
    return QLocale().formattedDataSize(size, 1, QLocale::DataSizeSIFormat);
}

} // namespace tessarin
