#pragma once

#include <QWidget>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>

namespace tessarin::test {

// The web page a page view shows (a document preview's or a link preview's view), for the
// programs that link the pages; none for any other widget.
inline QWebEnginePage* webPageOf(QWidget* view)
{
    auto* webView = qobject_cast<QWebEngineView*>(view);
    return webView ? webView->page() : nullptr;
}

} // namespace tessarin::test
