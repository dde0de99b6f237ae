#pragma once

#include "Tessarin/Attachments/Preview/DocumentPreviewState.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace tessarin {

// The previewer of a preview window for documents it renders itself, kept for the window's
// whole life and given every file of that window in turn. Main thread only.
class DocumentPreview : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual DocumentPreviewState state() const = 0;
    // The page position the document last reported, as (current, total).
    virtual std::optional<std::pair<qint64, qint64>> page() const { return std::nullopt; }
    virtual void load(const QUrl& fileURL, const QString& fileName) = 0;
    // "find", "copy" or "print"; anything else does nothing.
    virtual void perform(const QString& command) = 0;
    // The view that shows the document, made once and owned by `parent`.
    virtual QWidget* view(QWidget* parent) = 0;
    // The window's appearance and the colour behind the document, for what the document does
    // not colour itself.
    virtual void setAppearance(bool /*dark*/, const QColor& /*background*/) {}

signals:
    void stateChanged();
    void pageChanged();
};

} // namespace tessarin
