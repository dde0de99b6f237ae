#pragma once

#include "Tessarin/Services/DirectReleaseNotes.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class QSettings;

namespace tessarin {

// Checking for updates: asks the server's client policy and opens the update page it names
// in the browser. Nothing is downloaded or installed here. Also holds the release notes the
// running build shows once.
class DirectUpdater : public QObject {
    Q_OBJECT
public:
    enum class CheckResult { updateOpened, upToDate, noUpdatePage, failed };
    // Opens a web page; the desktop's browser unless a test replaces it.
    using PageOpener = std::function<bool(const QUrl&)>;

    DirectUpdater(QSettings* settings, std::function<QUrl()> serverURL, QObject* parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheck; }
    bool previewingReleaseNotes() const { return m_previewing; }
    const std::optional<DirectReleaseNotes>& releaseNotes() const { return m_releaseNotes; }
    // The card came on screen: unless previewing, the stored notes are removed, so they show
    // once even when the program quits with the card open.
    void consumeStoredReleaseNotes();
    // The card was closed: nothing brings the notes back in this run.
    void dismissReleaseNotes();

    void setPageOpener(PageOpener opener) { m_open = std::move(opener); }
    QCoro::Task<CheckResult> checkForUpdates();
    // Only web pages are opened: a policy naming anything else is not followed.
    static bool isOpenableUpdatePage(const QUrl& url);

signals:
    void canCheckForUpdatesChanged();
    void releaseNotesChanged();
    void checkFinished(tessarin::DirectUpdater::CheckResult result);

private:
    QSettings* m_settings;
    std::function<QUrl()> m_serverURL;
    PageOpener m_open;
    bool m_canCheck = true;
    bool m_previewing = false;
    std::optional<DirectReleaseNotes> m_releaseNotes;
};

} // namespace tessarin
