#pragma once

#include <QJsonValue>
#include <QObject>
#include <QUrl>
#include <QtWebEngineCore/QWebEnginePage>

namespace tessarin {

// What the page reaches of the application: one channel object, "qelvPreview", that takes a
// message as a string holding one JSON object. Anything else a page posts is dropped.
class PreviewWebBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void postMessage(const QJsonValue& body);

signals:
    void message(const QString& body);
};

// A page that stays where it was put: only the main frame navigates, only to the one page
// address it was given or to about:blank, and no window is ever opened. A link in a document
// cannot reopen the page with parameters of its own. Its console is not logged.
class PreviewWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;
    static bool allowsNavigation(const QUrl& url, bool isMainFrame, const QUrl& pageURL);

    // The address the application loads next; set before loading it.
    void setPageURL(const QUrl& url) { m_pageURL = url; }

    int refusedWindows() const { return m_refusedWindows; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    QUrl m_pageURL;
    int m_refusedWindows = 0;
};

} // namespace tessarin
