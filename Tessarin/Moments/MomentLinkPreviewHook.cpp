/*
 * Keeps one current preview window in step with the address the model publishes. The model's
 * change signal runs follow, which raises the window if it already shows that address, or else
 * discards it and opens another when the address is allowed. Closing the window clears the address
 * in the model, but only while it is still the one that window was opened for.
 */
#include "Tessarin/Moments/MomentLinkPreviewHook.h"

#include "Tessarin/Design/WindowPlacement.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Moments/MomentLinkPage.h"
#include "Tessarin/Moments/MomentLinkPreview.h"

namespace tessarin {

MomentLinkPreviewHook::MomentLinkPreviewHook(AppModel* model, QWidget* anchor)
    : QObject(anchor), m_model(model), m_anchor(anchor)
{
    connect(model, &AppModel::externalPageURLChanged, this, &MomentLinkPreviewHook::follow);
    // Picks up an address published before the connection was made.
    follow();
}

MomentLinkPreviewHook::~MomentLinkPreviewHook()
{
    delete m_window.data();
}

MomentLinkPreview* MomentLinkPreviewHook::window() const
{
    return m_window;
}

void MomentLinkPreviewHook::follow()
{
    if (!m_model)
        return;
    const QUrl url = m_model->externalPageURL();
    if (m_window && m_window->url() == url) {
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    if (m_window) {
        m_window->hide();
        // Deletion is deferred because the window's close callback can lead back here through the
        // model's signal while closeEvent is still running.
        m_window->deleteLater();
        m_window = nullptr;
    }
    if (!MomentLinkPage::allowsURL(url))
        return;
    auto* window = new MomentLinkPreview(url, [this, url] {
        if (m_model && m_model->externalPageURL() == url)
            m_model->setExternalPageURL(QUrl());
    });
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setMinimumSize(620, 520);
    window->resize(800, 620);
    placeWindow(window, m_anchor);
    m_window = window;
    window->show();
}

} // namespace tessarin
