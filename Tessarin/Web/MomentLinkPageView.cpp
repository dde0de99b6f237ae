/*
 * Wraps a web engine page and its view behind the MomentLinkPage interface, so that callers need
 * no web engine types. Commands and queries go straight to the page; its loading changes come back
 * through the listener after status() and domain() have translated the engine's enums. The profile
 * must outlive the page, which sets the order of construction and destruction. The last function
 * creates the object for callers outside the module.
 */
#include "Tessarin/Web/MomentLinkPageView.h"

#include "Tessarin/Web/MomentLinkWebPage.h"

#include <QtWebEngineCore/QWebEngineHistory>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineView>

namespace tessarin {

// m_profile is declared before m_page and so exists when the page is built on it. The page gets no
// parent, which leaves its deletion to the destructor.
MomentLinkPageView::MomentLinkPageView(QWidget* parent, const Listener& listener)
    : m_profile(makeMomentLinkProfile()), m_page(new MomentLinkWebPage(m_profile.get(), nullptr)),
      m_view(new QWebEngineView(parent))
{
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setAcceptDrops(false);
    QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_page,
                     [changed = listener.loadingChanged](const QWebEngineLoadingInfo& info) {
                         // The callback was copied out of the listener, so the listener itself
                         // need not outlive the constructor.
                         changed(status(info.status()), domain(info.errorDomain()));
                     });
}

MomentLinkPageView::~MomentLinkPageView()
{
    // The view and its page go before their profile, and nothing they say on the way is heard.
    m_page->disconnect();
    // The parent widget may have deleted the view already; the QPointer is then null and this does
    // nothing.
    delete m_view.data();
    delete m_page;
}

QWidget* MomentLinkPageView::view() const
{
    // Null once the parent widget has destroyed the view.
    return m_view;
}

void MomentLinkPageView::load(const QUrl& url)
{
    m_page->load(url);
}

void MomentLinkPageView::back()
{
    m_page->triggerAction(QWebEnginePage::Back);
}

void MomentLinkPageView::reload()
{
    m_page->triggerAction(QWebEnginePage::Reload);
}

QUrl MomentLinkPageView::url() const
{
    return m_page->url();
}

QString MomentLinkPageView::title() const
{
    return m_page->title();
}

bool MomentLinkPageView::canGoBack() const
{
    return m_page->history()->canGoBack();
}

MomentLinkPage::Status MomentLinkPageView::status(QWebEngineLoadingInfo::LoadStatus status)
{
    switch (status) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return Status::started;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        return Status::stopped;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        return Status::succeeded;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        break;
    }
    // Also the answer for a value outside the cases above.
    return Status::failed;
}

MomentLinkPage::ErrorDomain MomentLinkPageView::domain(QWebEngineLoadingInfo::ErrorDomain domain)
{
    using L = QWebEngineLoadingInfo;
    switch (domain) {
    case L::NoErrorDomain:
        return ErrorDomain::none;
    case L::InternalErrorDomain:
        return ErrorDomain::internal;
    case L::ConnectionErrorDomain:
        return ErrorDomain::connection;
    case L::CertificateErrorDomain:
        return ErrorDomain::certificate;
    case L::HttpErrorDomain:
        return ErrorDomain::http;
    case L::HttpStatusCodeDomain:
        return ErrorDomain::httpStatusCode;
    case L::FtpErrorDomain:
        return ErrorDomain::ftp;
    case L::DnsErrorDomain:
        return ErrorDomain::dns;
    }
    return ErrorDomain::internal;
}

} // namespace tessarin

// The module's entry (MomentLinkPage.h).
extern "C" Q_DECL_EXPORT tessarin::MomentLinkPage* tessarin_make_moment_link_page(QWidget* parent,
                                                                                 const tessarin::MomentLinkPage::Listener& listener)
{
    // The caller owns the result and must delete it; parent owns just the view widget.
    return new tessarin::MomentLinkPageView(parent, listener);
}
