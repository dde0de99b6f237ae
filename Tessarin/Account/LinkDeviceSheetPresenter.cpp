/*
 * Keeps a sheet in step with the model's optional link stage. A stage change runs refresh, which
 * opens a sheet, hands the new stage to the open one, or takes it away when there is no stage.
 * Decisions go the other way: the sheet's actions call the model, and a stage change that follows
 * comes back through refresh.
 */
#include "Tessarin/Account/LinkDeviceSheetPresenter.h"

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/DeviceLinkModel.h"

namespace tessarin {

LinkDeviceSheetPresenter::LinkDeviceSheetPresenter(AppModel* model, QWidget* host,
                                                   LinkDeviceSheet::ScannerFactory scannerFactory)
    : QObject(host), m_model(model), m_host(host), m_scannerFactory(std::move(scannerFactory))
{
    DeviceLinkModel* link = &m_model->deviceLink();
    connect(link, &DeviceLinkModel::linkStageChanged, this, &LinkDeviceSheetPresenter::refresh);
    connect(link, &DeviceLinkModel::linkTargetPlatformChanged, this, [this, link] {
        if (m_sheet)
            m_sheet->setSelectedTarget(link->linkTargetPlatform());
    });
    // Picks up a stage that was set before the connections existed.
    refresh();
}

LinkDeviceSheetPresenter::~LinkDeviceSheetPresenter()
{
    // The host owns the sheet too; if it was destroyed first, the guarded pointer is null and this
    // does nothing.
    delete m_sheet;
}

void LinkDeviceSheetPresenter::refresh()
{
    DeviceLinkModel* link = &m_model->deviceLink();
    const std::optional<LinkDeviceStage>& stage = link->linkStage();
    if (!stage) {
        if (m_sheet) {
            m_sheet->hide();
            // The stage may have been cleared from inside one of the sheet's own actions, so
            // deletion waits for the event loop. Dropping the pointer now lets a stage set before
            // then open a new sheet.
            m_sheet->deleteLater();
            m_sheet = nullptr;
        }
        return;
    }
    if (m_sheet) {
        m_sheet->setStage(*stage);
        return;
    }
    // The actions hold a guarded pointer, so one that fires after the model is gone does nothing.
    QPointer<DeviceLinkModel> model(link);
    LinkDeviceSheet::Actions actions;
    actions.onPickRole = [model](bool asNewDevice) {
        if (model)
            model->beginDeviceLink(asNewDevice);
    };
    actions.onScanned = [model](QString text) {
        if (model)
            model->handleScannedCode(text);
    };
    actions.onSelectTarget = [model](std::optional<Proto::Platform> platform) {
        if (model)
            model->setLinkTargetPlatform(platform);
    };
    actions.onConfirm = [model] {
        if (model)
            model->confirmDeviceLink();
    };
    actions.onCancel = [model] {
        if (model)
            model->cancelDeviceLink();
    };
    m_sheet = new LinkDeviceSheet(*stage, link->linkTargetPlatform(), std::move(actions), m_scannerFactory, m_host);
    m_sheet->setWindowModality(Qt::WindowModal);
    m_sheet->open();
}

} // namespace tessarin
