/*
 * Passes clicks to the updater and enables the button only while the updater can start a check.
 */
#include "Tessarin/Services/DirectUpdateButton.h"

#include "Tessarin/Services/DirectUpdater.h"

namespace tessarin {

DirectUpdateButton::DirectUpdateButton(const QString& title, DirectUpdater* updater, QWidget* parent)
    : QPushButton(title, parent), m_updater(updater)
{
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_updater && m_updater->canCheckForUpdates())
            m_updater->checkForUpdates();
    });
    if (m_updater)
        connect(m_updater, &DirectUpdater::canCheckForUpdatesChanged, this, &DirectUpdateButton::follow);
    // The signal reports later changes only, so the first state is set here.
    follow();
}

void DirectUpdateButton::follow() { setEnabled(m_updater && m_updater->canCheckForUpdates()); }

} // namespace tessarin
