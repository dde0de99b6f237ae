#pragma once

#include <QJsonValue>
#include <QObject>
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

// A page that stays where it was put: only the main frame navigates, only to the page's own
// scheme or to about:blank, and no window is ever opened. Its console is not logged.
class PreviewWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;
    static bool allowsNavigation(const QUrl& url, bool isMainFrame);

    int refusedWindows() const { return m_refusedWindows; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    int m_refusedWindows = 0;
};

} // namespace tessarin
