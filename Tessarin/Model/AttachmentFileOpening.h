#pragma once

#include "Tessarin/Model/FileOpener.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tessarin {

// Opens a local attachment file in the application the system assigns to it; with
// "open files read-only" on, a read-only copy in a private scratch folder instead. A file whose
// content is a program (an executable, a script, a desktop entry, an installer) is never handed
// to its default application: the user is warned and offered the file manager instead. A second
// request for a file while it is being opened, or within the double-click interval after it was
// opened, is ignored. Main thread; the copying and the content check run off it.
class AttachmentFileOpening final : public FileOpener {
public:
    static constexpr qint64 keptOpensMs = 2000;

    struct Environment {
        // Hands a file to the system's default application; false when it refused. Empty: every
        // open fails (a model without a desktop).
        std::function<bool(const QUrl& file)> launch;
        // Hands a file to the desktop application of that identifier; the reason when it could
        // not. Empty: opening with a chosen application fails.
        std::function<std::optional<QString>(const QUrl& file, const QString& application)> launchWith;
        // Whether the file's content runs code when opened; called off the main thread. Empty:
        // every file counts as such.
        std::function<bool(const QString& file)> runsCode;
        // Told, instead of a launch, about a file that runs code (the source, not a copy).
        std::function<void(const QString& file)> refuseProgram;
        // The "open files read-only" preference, read at each open. Empty: on.
        std::function<bool()> openFilesReadOnly;
        int doubleClickIntervalMs = 400;
        // Monotonic milliseconds. Empty: a clock started with this object.
        std::function<qint64()> now;
        // The private folder the copies' folders are made in. Empty: defaultRoot().
        QString temporaryRoot;
    };

    AttachmentFileOpening();
    explicit AttachmentFileOpening(Environment environment);

    // Throws OpenError when the copy cannot be made or the system cannot open the file. A
    // chosen application is held to the same rules as the default one.
    QCoro::Task<void> open(QString path, QString application = {}) override;
    void removeCopies() override;

    // The scratch folder of the copies for this instance.
    static QString defaultRoot();
    // Removes the copies an earlier run left in `root`.
    static void sweep(const QString& root = defaultRoot());

    // The file to hand to the system: the source itself, or with `readOnly` a new read-only copy
    // alone in a fresh folder inside `root`. Runs off the main thread; throws OpenError, leaving
    // no folder behind, when the copy cannot be made.
    static QCoro::Task<QString> openTemporaryCopy(QString source, bool readOnly, QString root);

private:
    static QString makeReadOnlyCopy(const QString& source, const QString& root);
    qint64 now() const;
    QString root() const;

    Environment m_environment;
    QElapsedTimer m_clock;
    QSet<QString> m_inFlight;
    QHash<QString, qint64> m_lastOpened;
};

} // namespace tessarin
