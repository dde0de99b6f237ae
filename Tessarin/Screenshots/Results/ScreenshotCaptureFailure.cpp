/*
 * Stores the message's UTF-8 bytes beside it, so what() can return a lasting pointer.
 */
#include "Tessarin/Screenshots/Results/ScreenshotCaptureFailure.h"

namespace tessarin {

ScreenshotCaptureFailure::ScreenshotCaptureFailure(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_utf8(m_message.toUtf8())
{
}

} // namespace tessarin
