/*
 * Tries the name itself, then counted variants, until one is free both on disk and in the caller's
 * set.
 */
#include "Tessarin/Attachments/UniqueFileName.h"

#include "TessarinKit/Vault/AttachmentVault.h"

#include <QDir>
#include <QFileInfo>

namespace tessarin {

QString uniqueFileName(const QString& folder, const QString& name, QSet<QString>& taken)
{
    const QDir dir(folder);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot must be neither first nor last: ".profile" and "notes." count as having no
    // extension, while "a.tar.gz" splits into "a.tar" and "gz".
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const AttachmentVault::SanitizedName parts{hasExtension ? name.left(dot) : name,
                                               hasExtension ? name.mid(dot + 1) : QString()};
    for (int attempt = 0;; ++attempt) {
        // Joined piece by piece: a name holding "%1" is never read as a template.
        const QString candidate = attempt == 0 ? name : AttachmentVault::candidateFileName(parts, attempt);
        const QFileInfo there(dir.filePath(candidate));
        // exists() follows links and is false for a dangling one, hence the separate link test.
        if (!taken.contains(candidate.toLower()) && !there.exists() && !there.isSymLink()) {
            taken.insert(candidate.toLower());
            return candidate;
        }
    }
}

} // namespace tessarin
