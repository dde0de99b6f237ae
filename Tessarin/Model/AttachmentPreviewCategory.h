#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tessarin {

// The preview kind of a file by the lower-cased text after the last "." of its whole name.
// The preview keeps one window per category and opens none for `image` and `none`.
enum class AttachmentPreviewCategory { image, video, audio, pdf, word, excel, ppt, text, none };

// Every name gets a category; an absent name counts as empty.
AttachmentPreviewCategory attachmentPreviewCategory(const std::optional<QString>& fileName);
// The lower-cased text after the last "." of the whole name; empty without a dot.
QString attachmentPreviewExtension(const std::optional<QString>& fileName);

// The case name ("image" … "none") and back; only the exact names parse.
QString attachmentPreviewCategoryName(AttachmentPreviewCategory category);
std::optional<AttachmentPreviewCategory> attachmentPreviewCategoryFromName(const QString& name);
// The nine categories in declaration order.
QList<AttachmentPreviewCategory> allAttachmentPreviewCategories();

// Lower-case extension to category, built once on first use (40 entries).
const QHash<QString, AttachmentPreviewCategory>& attachmentPreviewExtensionTable();
// The extensions the document page renders: docx, xlsx, xls, csv, pptx, txt, md, log.
const QSet<QString>& documentPreviewExtensions();

inline size_t qHash(AttachmentPreviewCategory category, size_t seed = 0)
{
    return ::qHash(attachmentPreviewCategoryName(category), seed);
}

} // namespace tessarin
