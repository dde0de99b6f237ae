#pragma once

#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>

#include <memory>

class QObject;
class QWebEngineProfile;
class QWebEngineSettings;

namespace tessarin {

// Refuses every request for http, https, ws, wss and ftp: a sealed page never reaches the
// network, whatever its content asks for.
class NetworkBlockInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    static bool blocks(const QUrl& url);
};

// A web profile for pages we show but do not trust: off the record (nothing is stored, nothing
// is shared with another profile), no network, no plugins, no windows opened by scripts, no
// access to local files or the clipboard, no WebRTC. One per window.
std::unique_ptr<QWebEngineProfile> makeSealedWebProfile();
// An off-the-record profile (cache and cookies in memory, no spelling checker) with the sealed
// settings, for the caller to add its request interceptor.
std::unique_ptr<QWebEngineProfile> makeOffTheRecordProfile();
// The same restrictions for one page's settings.
void sealWebSettings(QWebEngineSettings* settings);

} // namespace tessarin
