#include "Tessarin/Moments/MomentLinkOpener.h"

#include "Tessarin/App/AppPreferences.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Moments/MomentLinkWebPage.h"

#include <QDesktopServices>
#include <QPointer>

namespace tessarin {

bool momentLinkOpensInApp(const QUrl& url, bool useDefaultBrowser)
{
    return !useDefaultBrowser && MomentLinkWebPage::allowsURL(url);
}

bool openMomentLink(AppModel& model, bool useDefaultBrowser, const QUrl& url)
{
    if (momentLinkOpensInApp(url, useDefaultBrowser)) {
        model.setExternalPageURL(url);
        return true;
    }
    QDesktopServices::openUrl(url);
    return false;
}

MomentLinkActions momentLinkActions(AppModel* model, const AppPreferences* preferences)
{
    QPointer<AppModel> modelHandle(model);
    QPointer<const AppPreferences> preferencesHandle(preferences);
    auto usesDefaultBrowser = [preferencesHandle] { return !preferencesHandle || preferencesHandle->values().useDefaultBrowser; };
    return {[modelHandle, usesDefaultBrowser](QUrl url) {
                if (modelHandle)
                    openMomentLink(*modelHandle, usesDefaultBrowser(), url);
            },
            usesDefaultBrowser};
}

} // namespace tessarin
