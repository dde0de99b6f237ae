/*
 * Moves each selection the model publishes into the gallery window, using the model's change
 * signal as the trigger.
 */
#include "Tessarin/Media/MediaGalleryWindowHook.h"

#include "Tessarin/Model/AppModel.h"

namespace tessarin {

MediaGalleryWindowHook::MediaGalleryWindowHook(AppModel* model, std::function<void(const MessageRecord&)> forward,
                                               QObject* parent)
    : QObject(parent), m_model(model), m_window(std::move(forward))
{
    connect(model, &AppModel::attachmentMediaGalleryChanged, this, &MediaGalleryWindowHook::follow);
    // Picks up a selection published before the connection existed.
    follow();
}

void MediaGalleryWindowHook::follow()
{
    if (!m_model)
        return;
    const std::optional<MediaGallerySelection> selection = m_model->attachmentMediaGallery();
    if (!selection)
        return;
    // Cleared before showing; if this triggers the signal again, the nested call finds no
    // selection and returns.
    m_model->setAttachmentMediaGallery(std::nullopt);
    m_window.show(selection->items, selection->selectedID, m_model);
}

} // namespace tessarin
