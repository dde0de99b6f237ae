/*
 * Keeps one content widget per key and shows the active one over the whole view. `update` drives
 * everything: it moves the active flag, builds or refreshes the content, then swaps the visible
 * widget. The revision and environment stored per key decide whether content that already exists
 * needs a refresh.
 */
#include "Tessarin/Design/CachedSectionView.h"

#include <QResizeEvent>

namespace tessarin {

CachedSectionView::CachedSectionView(Factory factory, QWidget* parent) : QWidget(parent), m_factory(std::move(factory)) {}

CachedSectionView::~CachedSectionView()
{
    // Flags drop first so content being destroyed reads itself as inactive; the activities are
    // deleted last because the hosts point to them.
    for (SectionActivity* activity : std::as_const(m_activities))
        activity->isActive = false;
    qDeleteAll(m_hosts);
    m_hosts.clear();
    qDeleteAll(m_activities);
}

const SectionActivity* CachedSectionView::activity(const QString& key) const
{
    return m_activities.value(key);
}

CachedSectionView::Environment CachedSectionView::environment() const
{
    return {palette().color(QPalette::Window).rgba(), locale()};
}

void CachedSectionView::update(const QString& key, size_t revision, bool alwaysRefresh)
{
    if (!m_activeKey.isEmpty() && m_activeKey != key) {
        if (SectionActivity* previous = m_activities.value(m_activeKey))
            previous->isActive = false;
    }
    SectionActivity*& activity = m_activities[key];
    if (!activity)
        activity = new SectionActivity;
    activity->isActive = true;

    const Environment env = environment();
    SectionContent* host = m_hosts.value(key);
    if (!host) {
        // New content is not refreshed on this pass, so the factory must return it up to date.
        host = m_factory(key);
        host->m_activity = activity;
        host->setParent(this);
        host->hide();
        m_hosts.insert(key, host);
        ++m_rootUpdates;
    } else if (alwaysRefresh || !m_revisions.contains(key) || m_revisions.value(key) != revision ||
               !m_environments.contains(key) || !(m_environments.value(key) == env)) {
        host->refresh();
        ++m_rootUpdates;
    }
    // Stored after a skipped refresh too, when the values are equal anyway.
    m_revisions.insert(key, revision);
    m_environments.insert(key, env);

    // Already on screen: only the geometry is brought up to date.
    if (m_activeKey == key && !host->isHidden()) {
        host->setGeometry(rect());
        return;
    }
    if (QWidget* previous = m_hosts.value(m_activeKey); previous && previous != host)
        previous->hide();
    m_activeKey = key;
    host->setGeometry(rect());
    host->show();
}

void CachedSectionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Hidden sections keep their old size until `update` shows them again.
    if (QWidget* active = m_hosts.value(m_activeKey))
        active->setGeometry(rect());
}

} // namespace tessarin
