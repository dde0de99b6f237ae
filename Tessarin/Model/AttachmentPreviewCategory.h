#pragma once

#include <QString>

namespace tessarin {

// The preview kind of a file by its lower-cased extension after the last ".".
enum class AttachmentPreviewCategory { image, video, audio, pdf, word, excel, ppt, text, none };

AttachmentPreviewCategory attachmentPreviewCategory(const QString& fileName);

} // namespace tessarin
