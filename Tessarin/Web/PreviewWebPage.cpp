/*
 * Passes string messages from the page's script on as a signal, and refuses navigation unless the
 * main frame goes to about:blank or the address last given to setPageURL().
 */
#include "Tessarin/Web/PreviewWebPage.h"

#include "Tessarin/Web/PreviewWebSchemes.h"

namespace tessarin {

void PreviewWebBridge::postMessage(const QJsonValue& body)
{
    if (body.isString())
        emit message(body.toString());
}

bool PreviewWebPage::allowsNavigation(const QUrl& url, bool isMainFrame, const QUrl& pageURL)
{
    if (!isMainFrame)
        return false;
    if (url.toString() == QLatin1String("about:blank"))
        return true;
    // The whole URL has to match, query and fragment included.
    return url.scheme() == PreviewWebSchemes::app && !pageURL.isEmpty() && url == pageURL;
}

bool PreviewWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    return allowsNavigation(url, isMainFrame, m_pageURL);
}

QWebEnginePage* PreviewWebPage::createWindow(WebWindowType)
{
    ++m_refusedWindows;
    return nullptr;
}

} // namespace tessarin
