#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace tessarin {

// The web page of the in-app link preview as the web module makes it, in plain types: the
// module holds no application code and the application no web engine.
class MomentLinkPage {
public:
    // The web engine's loading states and error domains.
    enum class Status { started, stopped, succeeded, failed };
    enum class ErrorDomain { none, internal, connection, certificate, http, httpStatusCode, ftp, dns };
    struct Listener {
        std::function<void(Status, ErrorDomain)> loadingChanged;
    };

    // Only http and https addresses with a host are opened, in the page and in its frames.
    static bool allowsURL(const QUrl& url)
    {
        const QString scheme = url.scheme().toLower();
        return url.isValid() && !url.host().isEmpty()
            && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    }

    virtual ~MomentLinkPage() = default;
    // The view that shows the page, a child of the widget the page was made in.
    virtual QWidget* view() const = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void back() = 0;
    virtual void reload() = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    virtual bool canGoBack() const = 0;
};

// The module's entry that makes a page and its view inside `parent`; the caller owns the page.
inline constexpr const char* makeMomentLinkPageEntry = "tessarin_make_moment_link_page";
using MakeMomentLinkPage = MomentLinkPage* (*)(QWidget* parent, const MomentLinkPage::Listener& listener);

} // namespace tessarin
