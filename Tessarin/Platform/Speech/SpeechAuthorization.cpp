#include "Tessarin/Platform/Speech/SpeechAuthorization.h"

namespace tessarin {

QCoro::Task<bool> requestSpeechAuthorization()
{
    co_return true;
}

} // namespace tessarin
