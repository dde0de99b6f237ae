#pragma once

#include "Tessarin/Attachments/Preview/DocumentPreviewState.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace tessarin {

// The sealed document page as the web module makes it: the document preview's calls in plain
// types, so that the module holds no application code and the application no web engine.
class WebDocumentPage {
public:
    // Called on the main thread after state() or page() changed.
    struct Listener {
        std::function<void()> stateChanged;
        std::function<void()> pageChanged;
    };

    virtual ~WebDocumentPage() = default;
    virtual DocumentPreviewState state() const = 0;
    virtual std::optional<std::pair<qint64, qint64>> page() const = 0;
    virtual void load(const QUrl& fileURL, const QString& fileName) = 0;
    virtual void perform(const QString& command) = 0;
    virtual QWidget* view(QWidget* parent) = 0;
    virtual void setAppearance(bool dark, const QColor& background) = 0;
};

// The module's entry that makes a page; the caller owns it.
inline constexpr const char* makeWebDocumentPageEntry = "tessarin_make_document_page";
using MakeWebDocumentPage = WebDocumentPage* (*)(const WebDocumentPage::Listener& listener);

} // namespace tessarin
