#pragma once

#include "Tessarin/Account/LinkDeviceSheet.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace tessarin {

class AppModel;

// Presents the device-link sheet over a window exactly while the model has a link stage, and
// wires the sheet's actions to the model's link operations. Closing the sheet cancels the link.
class LinkDeviceSheetPresenter : public QObject {
    Q_OBJECT
public:
    LinkDeviceSheetPresenter(AppModel* model, QWidget* host, LinkDeviceSheet::ScannerFactory scannerFactory = {});
    ~LinkDeviceSheetPresenter() override;

    LinkDeviceSheet* sheet() const { return m_sheet; }

private:
    void refresh();

    AppModel* m_model;
    QPointer<QWidget> m_host;
    LinkDeviceSheet::ScannerFactory m_scannerFactory;
    QPointer<LinkDeviceSheet> m_sheet;
};

} // namespace tessarin
