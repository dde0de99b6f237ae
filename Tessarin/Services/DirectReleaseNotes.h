#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace tessarin {

// The release notes of an update, kept from its installation until the new build has shown
// them once.
struct DirectReleaseNotes {
    static inline const QString defaultsKey = QStringLiteral("tessarin.direct.pendingReleaseNotes.v1");

    QString version;
    QString build;
    QString notes;

    QByteArray toJson() const;
    static std::optional<DirectReleaseNotes> fromJson(const QByteArray& data);

    // TESSARIN_DEBUG_WHATS_NEW: "1" a short sample, "long" a long one, else none.
    static std::optional<DirectReleaseNotes> debugPreview();
    // The stored notes when they belong to the running build; notes of an older build are
    // removed, notes of a newer one kept.
    static std::optional<DirectReleaseNotes> pending(QSettings& settings, const std::optional<QString>& currentBuild);
    // One display line per item, each starting with "- ".
    static QStringList bulletLines(const QString& notes);
    static std::optional<QString> bulletLine(const QString& line);

    bool operator==(const DirectReleaseNotes&) const = default;
};

} // namespace tessarin
