#pragma once

#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>

#include <memory>

class QWebEngineProfile;

namespace tessarin {

// A page of the open web shown inside the application: it goes only to http and https
// addresses with a host, in its main frame as in its frames, and never opens a window; a link
// that asks for one opens in this page instead. Its console is not logged, its script dialogs
// are not shown.
class MomentLinkWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit MomentLinkWebPage(QWebEngineProfile* profile, QObject* parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
    // A page's alerts, questions and prompts are not shown, its questions answered no: each
    // one was a box that held the whole application, and a page that asked again at once
    // never let go of it.
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
};

// Refuses every request that is not http or https: no local files, no application schemes.
class WebOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

// A profile of its own for one preview: off the record (cookies, cache and storage live in
// memory and go with it), web addresses only, no plugins and no inspector.
std::unique_ptr<QWebEngineProfile> makeMomentLinkProfile();

} // namespace tessarin
