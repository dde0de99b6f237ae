#include "Tessarin/Shell/DevicesPopover.h"

#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/DeviceLinkModel.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

LinkedDevice::Platform LinkedDevice::platformFromServer(const QString& text)
{
    if (text == QLatin1String("macos"))
        return Platform::macos;
    if (text == QLatin1String("ios"))
        return Platform::ios;
    if (text == QLatin1String("windows"))
        return Platform::windows;
    if (text == QLatin1String("android"))
        return Platform::android;
    return Platform::other;
}

QString LinkedDevice::platformTitle() const
{
    switch (platform) {
    case Platform::macos: return DevicesPopover::tr("电脑端 Tessarin");
    case Platform::ios: return DevicesPopover::tr("iPhone 端 Tessarin");
    case Platform::windows: return DevicesPopover::tr("Windows 端 Tessarin");
    case Platform::android: return DevicesPopover::tr("Android 端 Tessarin");
    case Platform::other: return DevicesPopover::tr("其他设备");
    }
    return {};
}

namespace {
AppIcon platformIcon(LinkedDevice::Platform platform)
{
    switch (platform) {
    case LinkedDevice::Platform::macos:
    case LinkedDevice::Platform::windows: return AppIcon::mac;
    case LinkedDevice::Platform::ios:
    case LinkedDevice::Platform::android: return AppIcon::device;
    case LinkedDevice::Platform::other: return AppIcon::linkDevices;
    }
    return AppIcon::linkDevices;
}

} // namespace

DevicesPopover::DevicesPopover(AppModel* model, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_model(model), m_rows(new QVBoxLayout)
{
    setFixedWidth(300);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    layout->addWidget(plainLabel(tr("已登录的设备"), Typography::font(Typography::Style::headline), palette().color(QPalette::WindowText)));
    m_rows->setSpacing(14);
    layout->addLayout(m_rows);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);
    auto* add = new QPushButton(tr("添加设备"));
    add->setIcon(AppIconImageCache::shared().pixmap(AppIcon::qrcodeScan, AppIconVariant::outline, 15,
                                                     palette().color(QPalette::ButtonText)));
    connect(add, &QPushButton::clicked, this, [this] {
        hide();
        emit addDeviceRequested();
    });
    layout->addWidget(add, 0, Qt::AlignLeft);
    rebuild();
}

QString DevicesPopover::statusText(const LinkedDevice& device, const QDateTime& now)
{
    if (device.isCurrent)
        return tr("本机 · %1").arg(device.online ? tr("在线") : tr("离线"));
    if (device.online)
        return tr("在线");
    if (!device.lastSeenAt)
        return tr("离线 · 尚未连接");
    return tr("离线 · 最近活跃 %1").arg(DesignTokens::messageTimestamp(*device.lastSeenAt, now));
}

void DevicesPopover::popUp(QWidget* anchor)
{
    adjustSize();
    const QPoint corner = anchor->mapToGlobal(QPoint(anchor->width() + 8, anchor->height() - height()));
    move(corner);
    show();
    reload();
}

void DevicesPopover::setDevices(QList<LinkedDevice> devices, std::optional<QString> error)
{
    m_devices = std::move(devices);
    m_error = std::move(error);
    rebuild();
}

QCoro::Task<void> DevicesPopover::reload()
{
    if (!m_model)
        co_return;
    const quint64 generation = ++m_reloads;
    QPointer<DevicesPopover> self(this);
    AppModel* model = m_model;
    QList<LinkedDevice> devices;
    std::optional<QString> error;
    try {
        QCoro::Task<QList<OwnDeviceDTO>> request = model->api().ownDevices();
        const QList<OwnDeviceDTO> listed = co_await std::move(request);
        for (const OwnDeviceDTO& dto : listed) {
            LinkedDevice device;
            device.deviceID = DeviceID::fromHex(dto.deviceId);
            device.platform = LinkedDevice::platformFromServer(dto.platform);
            device.online = dto.online;
            device.isCurrent = dto.current;
            if (dto.lastSeenAt > 0)
                device.lastSeenAt = QDateTime::fromMSecsSinceEpoch(dto.lastSeenAt);
            devices.append(device);
        }
    } catch (const std::exception& e) {
        error = model->userMessage(e);
    }
    if (!self || self->m_reloads != generation || !self->isVisible())
        co_return;
    // A failed reload keeps the list it had.
    if (error)
        self->setDevices(self->m_devices, error);
    else
        self->setDevices(devices, std::nullopt);
}

void DevicesPopover::confirmSignOut(const LinkedDevice& device)
{
    QMessageBox box(QMessageBox::Warning, tr("退出这台设备的登录？"), tr("退出这台设备的登录？"), QMessageBox::NoButton, this);
    box.setInformativeText(tr("那台设备会立刻掉线，并且不再收到新消息。"));
    QPushButton* signOut = box.addButton(tr("退出登录"), QMessageBox::DestructiveRole);
    box.addButton(tr("取消"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() != signOut || !m_model)
        return;
    [](QPointer<DevicesPopover> popover, AppModel* model, DeviceID id) -> QCoro::Task<void> {
        // The model warns when the revocation fails.
        QCoro::Task<void> revoking = model->deviceLink().revokeLinkedDevice(id);
        co_await std::move(revoking);
        if (popover && popover->isVisible())
            co_await popover->reload();
    }(QPointer<DevicesPopover>(this), m_model, device.deviceID);
}

void DevicesPopover::rebuild()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor secondary = DesignTokens::secondaryLabel().in(this);
    const QColor green = DesignTokens::brandGreen().in(this);
    if (m_devices.isEmpty()) {
        m_rows->addWidget(plainLabel(m_error.value_or(tr("暂无设备信息")), Typography::font(Typography::Style::callout), secondary));
        adjustSize();
        return;
    }
    for (const LinkedDevice& device : std::as_const(m_devices)) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        auto* icon = new AppIconView(platformIcon(device.platform), AppIconVariant::outline, 24);
        icon->setColor(device.online ? green : secondary);
        h->addWidget(icon);
        auto* details = new QVBoxLayout;
        details->setSpacing(2);
        details->addWidget(plainLabel(device.platformTitle(), Typography::font(Typography::Style::callout, QFont::Medium),
                                palette().color(QPalette::WindowText)));
        details->addWidget(plainLabel(device.name.value_or(tr("未命名设备")), Typography::font(Typography::Style::caption), secondary));
        QFont mono = Typography::font(Typography::Style::caption2);
        mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        details->addWidget(plainLabel(tr("设备 ID · %1").arg(shortID(device.deviceID)), mono, secondary));
        details->addWidget(plainLabel(statusText(device), Typography::font(Typography::Style::caption2), device.online ? green : secondary));
        h->addLayout(details, 1);
        if (device.isCurrent) {
            h->addWidget(plainLabel(tr("本机"), Typography::font(Typography::Style::caption), secondary));
        } else {
            auto* signOut = new QPushButton(tr("退出登录"));
            signOut->setFlat(true);
            signOut->setFont(Typography::font(Typography::Style::caption));
            QPalette p = signOut->palette();
            p.setColor(QPalette::ButtonText, DesignTokens::systemRed().in(this));
            signOut->setPalette(p);
            signOut->setAccessibleName(tr("退出 %1").arg(device.platformTitle()));
            connect(signOut, &QPushButton::clicked, this, [this, device] { confirmSignOut(device); });
            h->addWidget(signOut);
        }
        row->setAccessibleName(device.platformTitle());
        m_rows->addWidget(row);
    }
    adjustSize();
}

} // namespace tessarin
