/*
 * Passes string messages from the page on as a signal, and decides which navigation and window
 * requests the page may carry out.
 */
#include "Tessarin/Attachments/Preview/Web/PreviewWebPage.h"

#include "Tessarin/Attachments/Preview/Web/PreviewWebSchemes.h"

namespace tessarin {

void PreviewWebBridge::postMessage(const QJsonValue& body)
{
    if (body.isString())
        emit message(body.toString());
}

bool PreviewWebPage::allowsNavigation(const QUrl& url, bool isMainFrame)
{
    // A subframe is refused whatever its address, about:blank included.
    if (!isMainFrame)
        return false;
    return url.scheme() == PreviewWebSchemes::app || url.toString() == QLatin1String("about:blank");
}

bool PreviewWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    return allowsNavigation(url, isMainFrame);
}

QWebEnginePage* PreviewWebPage::createWindow(WebWindowType)
{
    ++m_refusedWindows;
    // A null page tells the engine to open nothing.
    return nullptr;
}

} // namespace tessarin
