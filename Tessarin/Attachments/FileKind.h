#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace tessarin {

// The kind of a file by the extension of its name: it picks the colour and glyph of the drawn
// file icon. Presentation only; storing, sending and previewing never look at it.
enum class FileKind { pdf, word, excel, powerpoint, archive, text, image, audio, video, unknown };

// The lower-cased text after the last "." of the name's last path component; an absent name,
// one without a dot or with an unlisted extension is `unknown`. Nothing is trimmed.
FileKind fileKind(const std::optional<QString>& fileName);
// The kind's fixed colour, the same in both appearances.
QColor fileKindColor(FileKind kind);

} // namespace tessarin
