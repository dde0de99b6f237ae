#include "Tessarin/Platform/Speech/SpeechAuthorization.h"

#include "Tessarin/Platform/Speech/SpeechRecognition.h"

namespace tessarin {

QCoro::Task<bool> requestSpeechAuthorization()
{
    // The same answer the transcript panel gets.
    QCoro::Task<bool> asking = authorizeSpeechRecognition(SpeechRecognition::system());
    const bool granted = co_await std::move(asking);
    co_return granted;
}

} // namespace tessarin
