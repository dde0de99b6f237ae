#pragma once

#include <QCoro/QCoroTask>

namespace tessarin {

// Whether speech may be recognised for this user. The desktop has no permission for speech
// recognition to ask for: recognition runs inside the application, so the answer is yes.
QCoro::Task<bool> requestSpeechAuthorization();

} // namespace tessarin
