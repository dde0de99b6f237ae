// A picked video and its poster, uploaded for a post.

#include "TessarinKit/Moments/MomentsEngine.h"

#include "TessarinCore/Connection/EventLoopTurn.h"

namespace tessarin {

QCoro::Task<std::pair<MomentsEngine::Attachment, MomentsEngine::Attachment>>
MomentsEngine::uploadMomentVideo(QString, Progress)
{
    co_await nextEventLoopTurn();
    throw MomentImageError(MomentImageError::Kind::unavailable);
}

} // namespace tessarin
