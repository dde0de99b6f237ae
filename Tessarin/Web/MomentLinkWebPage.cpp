/*
 * Keeps a previewed page on addresses that MomentLinkPage::allowsURL() accepts. The page checks
 * its navigations and window requests, while the interceptor on its profile checks the requests
 * for what a page pulls in, such as images and scripts.
 */
#include "Tessarin/Web/MomentLinkWebPage.h"

#include "Tessarin/Moments/MomentLinkPage.h"
#include "Tessarin/Web/SealedWebProfile.h"

#include <QtWebEngineCore/QWebEngineNewWindowRequest>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>

namespace tessarin {

MomentLinkWebPage::MomentLinkWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
{
    sealWebSettings(settings());
    // Asking is allowed so that a script's new window can open in this page: none is ever made.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // The request is never given a page to open in; its address is loaded here instead, or dropped
    // if not allowed.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        if (MomentLinkPage::allowsURL(request.requestedUrl()))
            load(request.requestedUrl());
    });
}

bool MomentLinkWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool)
{
    return MomentLinkPage::allowsURL(url);
}

void WebOnlyInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (!MomentLinkPage::allowsURL(info.requestUrl()))
        info.block(true);
}

std::unique_ptr<QWebEngineProfile> makeMomentLinkProfile()
{
    std::unique_ptr<QWebEngineProfile> profile = makeOffTheRecordProfile();
    // The profile does not take ownership of an interceptor, so parenting it there ties their
    // lifetimes.
    profile->setUrlRequestInterceptor(new WebOnlyInterceptor(profile.get()));
    return profile;
}

} // namespace tessarin
