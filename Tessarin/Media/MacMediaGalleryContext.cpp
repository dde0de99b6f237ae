/*
 * Holds a gallery's selection, model and revision number, and signals when one changes. The
 * setters store first and emit afterwards, so a slot reads the new value; setting an equal value
 * emits nothing.
 */
#include "Tessarin/Media/MacMediaGalleryContext.h"

#include "Tessarin/Model/AppModel.h"

namespace tessarin {

MacMediaGalleryContext::MacMediaGalleryContext(MediaGallerySelection selection, AppModel* model, QObject* parent)
    : QObject(parent), m_selection(std::move(selection)), m_model(model)
{
}

void MacMediaGalleryContext::setSelection(MediaGallerySelection selection)
{
    if (m_selection == selection)
        return;
    m_selection = std::move(selection);
    Q_EMIT selectionChanged();
}

AppModel* MacMediaGalleryContext::model() const
{
    return m_model;
}

void MacMediaGalleryContext::setModel(AppModel* model)
{
    if (m_model == model)
        return;
    m_model = model;
    Q_EMIT modelChanged();
}

// Has no equality check, so every call signals.
void MacMediaGalleryContext::increaseRevision()
{
    ++m_revision;
    Q_EMIT revisionChanged();
}

} // namespace tessarin
