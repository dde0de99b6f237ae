/*
 * Builds a list without repeated ids and keeps the selection as an id, not as a position.
 * selectedIndex() searches the list for that id on each call, and selectedMedia(), hasNext() and
 * move() all start from its result.
 */
#include "Tessarin/Media/MediaViewerSelection.h"

#include <QSet>

namespace tessarin {

MediaViewerSelection::MediaViewerSelection(const QList<MomentPreviewMedia>& given, const std::optional<QString>& id)
{
    QSet<QString> seen;
    for (const MomentPreviewMedia& medium : given) {
        if (seen.contains(medium.id))
            continue;
        seen.insert(medium.id);
        media.append(medium);
    }
    if (media.isEmpty())
        return;
    // With media a and b, asking for c selects a.
    selectedID = id && seen.contains(*id) ? *id : media.first().id;
}

std::optional<qsizetype> MediaViewerSelection::selectedIndex() const
{
    if (!selectedID)
        return std::nullopt;
    for (qsizetype index = 0; index < media.size(); ++index) {
        if (media.at(index).id == *selectedID)
            return index;
    }
    return std::nullopt;
}

std::optional<MomentPreviewMedia> MediaViewerSelection::selectedMedia() const
{
    const std::optional<qsizetype> index = selectedIndex();
    if (!index)
        return std::nullopt;
    return media.at(*index);
}

bool MediaViewerSelection::hasNext() const
{
    const std::optional<qsizetype> index = selectedIndex();
    return index && *index + 1 < media.size();
}

void MediaViewerSelection::move(int offset)
{
    const std::optional<qsizetype> index = selectedIndex();
    if (!index)
        return;
    // The sum is signed, so a step back from index 0 gives -1 and is refused; index 2 of three
    // plus 1 gives 3 and is refused too.
    const qsizetype position = *index + offset;
    if (position >= 0 && position < media.size())
        selectedID = media.at(position).id;
}

} // namespace tessarin
