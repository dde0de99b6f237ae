/*
 * Runs one update check at a time and holds the release notes for this run. checkForUpdates
 * fetches the policy, compares builds, opens the update page if needed, and gives the result both
 * as checkFinished and as the task's value.
 */
#include "Tessarin/Services/DirectUpdater.h"

#include "TessarinCore/Protocol/ClientReleaseIdentity.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/ClientReleasePolicy.h"

#include <QDesktopServices>
#include <QPointer>
#include <QSettings>

namespace tessarin {

DirectUpdater::DirectUpdater(QSettings* settings, std::function<QUrl()> serverURL, QObject* parent)
    : QObject(parent), m_settings(settings), m_serverURL(std::move(serverURL)),
      m_open([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    if (auto preview = DirectReleaseNotes::debugPreview()) {
        // Keeps consumeStoredReleaseNotes from deleting real notes that wait in the settings while
        // a sample is shown.
        m_previewing = true;
        m_releaseNotes = preview;
    } else {
        m_releaseNotes = DirectReleaseNotes::pending(*m_settings, ClientReleaseIdentity::build());
    }
}

void DirectUpdater::consumeStoredReleaseNotes()
{
    if (m_previewing)
        return;
    m_settings->remove(DirectReleaseNotes::defaultsKey);
    // Written out at once, so the removal does not depend on a normal exit.
    m_settings->sync();
}

void DirectUpdater::dismissReleaseNotes()
{
    if (!m_releaseNotes)
        return;
    m_releaseNotes.reset();
    emit releaseNotesChanged();
}

bool DirectUpdater::isOpenableUpdatePage(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}

QCoro::Task<DirectUpdater::CheckResult> DirectUpdater::checkForUpdates()
{
    if (!m_canCheck)
        co_return CheckResult::failed;
    m_canCheck = false;
    emit canCheckForUpdatesChanged();
    QPointer<DirectUpdater> self(this);
    auto client = std::make_unique<APIClient>(APIClient::Configuration{m_serverURL(), 20.0});
    std::optional<ClientReleasePolicy> policy;
    try {
        QCoro::Task<ClientReleasePolicy> fetch = client->clientReleasePolicy();
        policy = co_await std::move(fetch);
    } catch (...) {
    }
    if (!self)
        co_return CheckResult::failed;
    CheckResult result = CheckResult::failed;
    if (policy) {
        bool requiredNewer = false;
        bool ok = false;
        // A required build that is not a number leaves ok false and never counts as newer.
        // Required 20 against running 18 does.
        const qlonglong required = policy->requiredBuild.toLongLong(&ok);
        const qlonglong running = ClientReleaseIdentity::build().toLongLong();
        requiredNewer = ok && required > running;
        const QUrl page(policy->updateURL);
        // Either ground is enough: a blocking policy leads to the update page even when the
        // running build meets the required one.
        if (!policy->blocked && !requiredNewer)
            result = CheckResult::upToDate;
        else if (isOpenableUpdatePage(page) && m_open(page))
            result = CheckResult::updateOpened;
        else
            result = CheckResult::noUpdatePage;
    }
    // Reset before checkFinished, so a receiver of that signal can start the next check.
    m_canCheck = true;
    emit canCheckForUpdatesChanged();
    emit checkFinished(result);
    co_return result;
}

} // namespace tessarin
