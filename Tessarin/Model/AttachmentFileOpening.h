#pragma once

#include "Tessarin/Model/FileOpener.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

namespace tessarin {

// Opens a local attachment file in the application the system assigns to it; with
// "open files read-only" on, a read-only copy in a private temporary folder instead. A second
// request for a file while it is being opened, or within the double-click interval after it was
// opened, is ignored. Main thread; the copying runs off it.
class AttachmentFileOpening final : public FileOpener {
public:
    static constexpr qint64 keptOpensMs = 2000;
    static inline const QString folderName = QStringLiteral("Tessarin-OpenedAttachments");

    struct Environment {
        // Hands a file to the system's default application; false when it refused. Empty: every
        // open fails (a model without a desktop).
        std::function<bool(const QUrl& file)> launch;
        // The "open files read-only" preference, read at each open. Empty: on.
        std::function<bool()> openFilesReadOnly;
        int doubleClickIntervalMs = 400;
        // Monotonic milliseconds. Empty: a clock started with this object.
        std::function<qint64()> now;
        // Where the copies' folder lives. Empty: the system's temporary directory.
        QString temporaryRoot;
    };

    AttachmentFileOpening();
    explicit AttachmentFileOpening(Environment environment);

    // Throws OpenError when the copy cannot be made or the system cannot open the file.
    QCoro::Task<void> open(QString path) override;

    // The file to hand to the system: the source itself, or with `readOnly` a new read-only copy
    // alone in a fresh subfolder of `temporaryRoot`/Tessarin-OpenedAttachments. Runs off the main
    // thread; throws OpenError, leaving no subfolder behind, when the copy cannot be made.
    static QCoro::Task<QString> openTemporaryCopy(QString source, bool readOnly, QString temporaryRoot);

private:
    static QString makeReadOnlyCopy(const QString& source, const QString& temporaryRoot);
    qint64 now() const;

    Environment m_environment;
    QElapsedTimer m_clock;
    QSet<QString> m_inFlight;
    QHash<QString, qint64> m_lastOpened;
};

} // namespace tessarin
