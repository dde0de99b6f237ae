/*
 * Shows one of four contents in a single window and swaps them as the app's state changes.
 * refresh() is the hub: it fetches the model, subscribes to its phase, picks a content kind by
 * priority and replaces the content only if there is none yet or the kind differs. Phase changes
 * pass through phaseChanged(), which closes the window on sign-out and otherwise refreshes. A
 * language change instead rebuilds the current kind from a queued call.
 */
#include "Tessarin/Settings/SettingsWindow.h"

#include "Tessarin/Account/LockedAccountView.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Services/ClientVersionAdmission.h"
#include "Tessarin/Services/ClientVersionGateView.h"
#include "Tessarin/Settings/SettingsView.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tessarin {

namespace {
bool signedIn(const AppPhase& phase) { return phase.is(AppPhase::Kind::ready) || phase.is(AppPhase::Kind::locked); }
bool signedOut(const AppPhase& phase)
{
    return phase.is(AppPhase::Kind::onboarding) || phase.is(AppPhase::Kind::relogin);
}
} // namespace

SettingsWindow::SettingsWindow(Sources sources, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_sources(std::move(sources)), m_stack(new QStackedLayout(this))
{
    setWindowTitle(tr("设置"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_stack->setContentsMargins(0, 0, 0, 0);
    if (m_sources.admission)
        connect(m_sources.admission, &ClientVersionAdmission::blockedChanged, this, &SettingsWindow::refresh);
    refresh();
}

void SettingsWindow::refresh()
{
    AppModel* model = m_sources.model ? m_sources.model() : nullptr;
    // Subscribes when a model is first seen; later calls find it in m_observed and skip this. Its
    // phase is stored at the same time, so phaseChanged() has a previous value to compare with.
    if (model && model != m_observed) {
        m_observed = model;
        m_phase = model->phase();
        connect(model, &AppModel::phaseChanged, this, &SettingsWindow::phaseChanged);
    }
    Content kind = Content::settings;
    // The order ranks the states: a blocking gate wins, so a locked account behind it shows the
    // gate and not the unlock form.
    if (m_sources.admission && m_sources.admission->blocked())
        kind = Content::gate;
    else if (!model)
        kind = Content::loading;
    else if (model->phase().is(AppPhase::Kind::locked))
        kind = Content::locked;
    if (m_content && kind == m_kind)
        return;
    // Read before replaceContent(), which overwrites m_kind.
    const bool wasFixed = !m_content || m_kind != Content::settings;
    replaceContent(kind);
    if (kind == Content::settings) {
        setMinimumSize(680, 560);
        // Coming from the locked view, both limits are 680 x 560; the maximum must be lifted
        // first, or resize(760, 640) would be clamped to it.
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (wasFixed)
            resize(760, 640);
    } else if (kind == Content::locked) {
        setFixedSize(680, 560);
    } else {
        setFixedSize(640, 420);
    }
}

void SettingsWindow::replaceContent(Content kind)
{
    m_kind = kind;
    if (m_content) {
        m_stack->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = makeContent(kind);
    m_stack->addWidget(m_content);
    m_stack->setCurrentWidget(m_content);
}

void SettingsWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Queued: the language picker that caused the change is still delivering its signal.
    if (event->type() == QEvent::LanguageChange && !m_rebuildQueued) {
        // The flag merges language events that arrive before the queued call runs into one
        // rebuild.
        m_rebuildQueued = true;
        QMetaObject::invokeMethod(this, &SettingsWindow::rebuildForLanguage, Qt::QueuedConnection);
    }
}

void SettingsWindow::rebuildForLanguage()
{
    m_rebuildQueued = false;
    setWindowTitle(tr("设置"));
    // The unlock form keeps what is being typed.
    if (!m_content || m_kind == Content::locked)
        return;
    // The selection is read before replaceContent() drops the old view, because a new SettingsView
    // starts on the account page.
    const auto* shown = qobject_cast<SettingsView*>(m_content.data());
    const SettingsPage page = shown ? shown->selection() : SettingsPage::account;
    replaceContent(m_kind);
    if (auto* view = qobject_cast<SettingsView*>(m_content.data()))
        view->select(page);
}

QWidget* SettingsWindow::makeContent(Content kind)
{
    switch (kind) {
    case Content::gate:
        return new ClientVersionGateView(m_sources.admission, m_sources.updater, m_sources.retryPolicy);
    case Content::loading: {
        auto* loading = new QWidget;
        auto* layout = new QVBoxLayout(loading);
        layout->addStretch(1);
        layout->addWidget(new Spinner(20), 0, Qt::AlignCenter);
        auto* label = new QLabel(tr("正在载入设置…"));
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        layout->addStretch(1);
        return loading;
    }
    case Content::locked:
        return new LockedAccountView(m_observed);
    case Content::settings:
        break;
    }
    auto* view = new SettingsView(m_sources.preferences, m_observed, m_sources.avatarStore);
    view->setShellServices(m_sources.shortcuts, m_sources.updater);
    return view;
}

void SettingsWindow::phaseChanged()
{
    if (!m_observed)
        return;
    const AppPhase previous = m_phase;
    m_phase = m_observed->phase();
    // Only the step from signed in to signed out closes the window: ready or locked to relogin
    // does, while onboarding to relogin just refreshes.
    if (signedIn(previous) && signedOut(m_phase)) {
        close();
        return;
    }
    refresh();
}

} // namespace tessarin
