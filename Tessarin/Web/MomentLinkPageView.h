#pragma once

#include "Tessarin/Moments/MomentLinkPage.h"

#include <QPointer>
#include <QtWebEngineCore/QWebEngineLoadingInfo>

#include <memory>

class QWebEngineProfile;
class QWebEngineView;

namespace tessarin {

class MomentLinkWebPage;

// The link preview's page: a MomentLinkWebPage in a profile of its own (makeMomentLinkProfile)
// and its view, which takes no drops and has no context menu.
class MomentLinkPageView final : public MomentLinkPage {
public:
    MomentLinkPageView(QWidget* parent, const Listener& listener);
    ~MomentLinkPageView() override;

    QWidget* view() const override;
    void load(const QUrl& url) override;
    void back() override;
    void reload() override;
    QUrl url() const override;
    QString title() const override;
    bool canGoBack() const override;

    static Status status(QWebEngineLoadingInfo::LoadStatus status);
    static ErrorDomain domain(QWebEngineLoadingInfo::ErrorDomain domain);

private:
    std::unique_ptr<QWebEngineProfile> m_profile;
    MomentLinkWebPage* m_page;
    QPointer<QWebEngineView> m_view;
};

} // namespace tessarin
