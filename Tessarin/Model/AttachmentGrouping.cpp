/*
 * Groups files in one pass that looks only at the last group, so the input order is kept and
 * images separated by another file are not joined.
 */
#include "Tessarin/Model/AttachmentGrouping.h"

#include <QFileInfo>
#include <QStringList>

namespace tessarin {

bool hasImageExtension(const QUrl& url)
{
    static const QStringList extensions{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                        QStringLiteral("gif"),  QStringLiteral("heic"), QStringLiteral("webp"),
                                        QStringLiteral("tiff"), QStringLiteral("bmp")};
    return extensions.contains(QFileInfo(url.path()).suffix().toLower());
}

QList<QList<QUrl>> groupedAttachmentURLs(const QList<QUrl>& urls)
{
    constexpr qsizetype largestGroup = 99;
    QList<QList<QUrl>> groups;
    for (const QUrl& url : urls) {
        const bool image = hasImageExtension(url);
        // Testing the first file is enough, since a group begun by an image gains only images. 100
        // images in a row give groups of 99 and 1.
        if (image && !groups.isEmpty() && !groups.last().isEmpty() && hasImageExtension(groups.last().first())
            && groups.last().size() < largestGroup)
            groups.last().append(url);
        else
            groups.append(QList<QUrl>{url});
    }
    return groups;
}

} // namespace tessarin
