#pragma once

#include "Tessarin/Model/MomentMediaPresentation.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// The media a viewer pages through, without repeated ids, and the one shown.
struct MediaViewerSelection {
    QList<MomentPreviewMedia> media;
    std::optional<QString> selectedID; // empty only when `media` is

    MediaViewerSelection() = default;
    // Keeps the first medium of each id; selects the given id when kept, else the first medium.
    MediaViewerSelection(const QList<MomentPreviewMedia>& media, const std::optional<QString>& selectedID);

    std::optional<MomentPreviewMedia> selectedMedia() const;
    std::optional<qsizetype> selectedIndex() const;
    bool hasNext() const;
    // Steps within the list; a step past either end changes nothing.
    void move(int offset);

    friend bool operator==(const MediaViewerSelection&, const MediaViewerSelection&) = default;
};

} // namespace tessarin
