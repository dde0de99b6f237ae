#include "Tessarin/Web/SealedWebProfile.h"

#include "Tessarin/Web/PreviewWebSchemes.h"

#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineCore/QWebEngineSettings>

namespace tessarin {

bool NetworkBlockInterceptor::blocks(const QUrl& url)
{
    static const QStringList network{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ws"),
                                     QStringLiteral("wss"), QStringLiteral("ftp")};
    return network.contains(url.scheme().toLower());
}

void NetworkBlockInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (blocks(info.requestUrl()))
        info.block(true);
}

void sealWebSettings(QWebEngineSettings* settings)
{
    using S = QWebEngineSettings;
    for (const S::WebAttribute off :
         {S::JavascriptCanOpenWindows, S::JavascriptCanAccessClipboard, S::JavascriptCanPaste,
          S::LocalContentCanAccessRemoteUrls, S::LocalContentCanAccessFileUrls, S::PluginsEnabled, S::PdfViewerEnabled,
          S::WebGLEnabled, S::Accelerated2dCanvasEnabled, S::AutoLoadIconsForPage, S::DnsPrefetchEnabled,
          S::ScreenCaptureEnabled, S::FullScreenSupportEnabled, S::HyperlinkAuditingEnabled, S::ErrorPageEnabled,
          S::NavigateOnDropEnabled, S::AllowWindowActivationFromJavaScript, S::AllowGeolocationOnInsecureOrigins,
          S::AllowRunningInsecureContent, S::SpatialNavigationEnabled, S::LinksIncludedInFocusChain})
        settings->setAttribute(off, false);
    settings->setAttribute(S::JavascriptEnabled, true);
    settings->setUnknownUrlSchemePolicy(S::DisallowUnknownUrlSchemes);
}

namespace {
// WebRTC reaches the network past the request interceptor and the page's policy (STUN over UDP
// to any address): its constructors are gone before any script of a page or of its frames
// runs. The engine's switches keep UDP off for whatever is left (WebEngineFlags).
QWebEngineScript withoutWebRTC()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("qelvWithoutWebRTC"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral(
        "(function () {"
        "  Object.getOwnPropertyNames(window).forEach(function (name) {"
        "    if (/^(webkit|moz)?RTC/.test(name)) delete window[name];"
        "  });"
        "})();"));
    return script;
}
} // namespace

std::unique_ptr<QWebEngineProfile> makeOffTheRecordProfile()
{
    // Every profile comes here: whichever is first, the preview's schemes are known before it.
    PreviewWebSchemes::registerSchemes();
    // A profile without a storage name is off the record: its cache and cookies live in memory.
    auto profile = std::make_unique<QWebEngineProfile>();
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    sealWebSettings(profile->settings());
    return profile;
}

std::unique_ptr<QWebEngineProfile> makeSealedWebProfile()
{
    std::unique_ptr<QWebEngineProfile> profile = makeOffTheRecordProfile();
    profile->setUrlRequestInterceptor(new NetworkBlockInterceptor(profile.get()));
    profile->scripts()->insert(withoutWebRTC());
    return profile;
}

} // namespace tessarin
