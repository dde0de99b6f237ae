#include "Tessarin/Moments/MomentMediaOverlayHost.h"

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/MomentMediaOverlay.h"

#include <QApplication>
#include <QWidget>

namespace tessarin {

MomentMediaOverlayHost::MomentMediaOverlayHost(AppModel* model, ProfileAvatarStore* avatarStore, QWidget* host)
    : QObject(host), m_model(model), m_avatarStore(avatarStore), m_host(host)
{
    if (model)
        connect(&model->moments(), &MomentsModel::momentMediaPresentationChanged, this, &MomentMediaOverlayHost::refresh);
    refresh();
}

MomentMediaOverlayHost::~MomentMediaOverlayHost()
{
    delete m_overlay;
}

MomentMediaOverlay* MomentMediaOverlayHost::overlay() const
{
    return m_overlay;
}

QWidget* MomentMediaOverlayHost::coveredWidget() const
{
    QWidget* modal = QApplication::activeModalWidget();
    for (QWidget* owner = modal ? modal->parentWidget() : nullptr; owner; owner = owner->parentWidget()) {
        if (owner->window() == m_host->window())
            return modal;
    }
    return m_host;
}

void MomentMediaOverlayHost::refresh()
{
    if (!m_model || !m_host)
        return;
    const std::optional<MomentMediaPresentation>& presentation = m_model->moments().momentMediaPresentation();
    if (m_overlay && (!presentation || presentation->id != m_overlay->presentation().id)) {
        // Not deleted at once: the request may have been cleared from inside the viewer. Its
        // request is gone already, and the pointer is let go here.
        disconnect(m_overlay, &QObject::destroyed, this, nullptr);
        m_overlay->hide();
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
    if (!presentation || m_overlay)
        return;
    const QPointer<AppModel> model = m_model;
    const QUuid id = presentation->id;
    const auto clear = [model, id] {
        // Only the request this viewer shows; a newer one stays.
        if (model && model->moments().momentMediaPresentation() && model->moments().momentMediaPresentation()->id == id)
            model->moments().setMomentMediaPresentation(std::nullopt);
    };
    m_overlay = new MomentMediaOverlay(m_model, m_avatarStore, *presentation, clear, coveredWidget());
    // A sheet that goes away takes the viewer with it; the request goes too. The pointer is let go
    // first, unread: a widget signals its destruction before its guards are cleared, and the
    // cleared request brings refresh() back here.
    connect(m_overlay, &QObject::destroyed, this, [this, clear] {
        m_overlay = nullptr;
        clear();
    });
    m_overlay->show();
    m_overlay->raise();
}

} // namespace tessarin
