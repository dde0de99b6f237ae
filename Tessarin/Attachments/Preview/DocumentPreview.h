#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace tessarin {

// How far the document preview has come with the file it was given last.
struct DocumentPreviewState {
    enum class Kind { loading, ready, failed };
    Kind kind = Kind::loading;
    // For `failed`: "load", "unsupported" or "corrupt".
    QString reason;
    bool operator==(const DocumentPreviewState&) const = default;

    static DocumentPreviewState loading() { return {}; }
    static DocumentPreviewState ready() { return {Kind::ready, {}}; }
    static DocumentPreviewState failed(QString reason) { return {Kind::failed, std::move(reason)}; }
};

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
