#pragma once

#include <QString>

namespace tessarin {

// How far the document preview has come with the file it was given last.
struct DocumentPreviewState {
    enum class Kind { loading, ready, failed };
    Kind kind = Kind::loading;
    // For `failed`: "load", "unsupported", "corrupt", "sandbox" or "module".
    QString reason;
    bool operator==(const DocumentPreviewState&) const = default;

    static DocumentPreviewState loading() { return {}; }
    static DocumentPreviewState ready() { return {Kind::ready, {}}; }
    static DocumentPreviewState failed(QString reason) { return {Kind::failed, std::move(reason)}; }
};

} // namespace tessarin
