/*
 * Lists the account's linked devices in a popup, with a way to add one or to sign another out.
 * rebuild() makes the rows anew when the model's list or its error changes, and ends in place(),
 * which sizes the popover to its rows and puts it beside the anchor. popUp() sets that anchor,
 * shows the known list and asks for a fresh one, whose arrival runs the same path. Signing out
 * goes through a confirmation to the model; the rows stay as they are until the model reports a
 * change.
 */
#include "Tessarin/Shell/DevicesPopover.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/HoverScrollView.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/DeviceLinkModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {

QString DevicesPopover::platformTitle(LinkedDevice::Platform platform)
{
    switch (platform) {
    case LinkedDevice::Platform::macos: return tr("电脑端 Tessarin");
    case LinkedDevice::Platform::ios: return tr("iOS 端 Tessarin");
    case LinkedDevice::Platform::windows: return tr("Windows 端 Tessarin");
    case LinkedDevice::Platform::android: return tr("Android 端 Tessarin");
    case LinkedDevice::Platform::unknown: break;
    }
    return tr("其他设备");
}

AppIcon DevicesPopover::platformIcon(LinkedDevice::Platform platform)
{
    switch (platform) {
    case LinkedDevice::Platform::macos:
    case LinkedDevice::Platform::windows: return AppIcon::mac;
    case LinkedDevice::Platform::ios:
    case LinkedDevice::Platform::android: return AppIcon::device;
    case LinkedDevice::Platform::unknown: break;
    }
    return AppIcon::linkDevices;
}

DevicesPopover::DevicesPopover(AppModel* model, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_model(model), m_rows(new QVBoxLayout), m_scroll(new HoverScrollView)
{
    setFixedWidth(300);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    layout->addWidget(new TokenLabel(tr("已登录的设备"), Typography::font(Typography::Style::headline), DesignTokens::primaryLabel()));
    m_rows->setSpacing(14);
    m_rows->setContentsMargins(0, 0, 0, 0);
    auto* rows = new QWidget;
    rows->setLayout(m_rows);
    m_scroll->setWidget(rows);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll);
    layout->addWidget(separatorLine());
    auto* add = new QPushButton(tr("添加设备"));
    setTokenIcon(add, AppIcon::qrcodeScan, AppIconVariant::outline, 15, DesignTokens::primaryLabel());
    connect(add, &QPushButton::clicked, this, [this] {
        // Hidden first, so the popup is already closed when the listeners run.
        hide();
        emit addDeviceRequested();
    });
    layout->addWidget(add, 0, Qt::AlignLeft);
    DeviceLinkModel* link = &m_model->deviceLink();
    connect(link, &DeviceLinkModel::linkedDevicesChanged, this, &DevicesPopover::rebuild);
    connect(link, &DeviceLinkModel::linkedDevicesErrorChanged, this, &DevicesPopover::rebuild);
    rebuild();
}

// For other devices an online state hides the last activity; an offline one tells it in local
// time, or says that there was no connection yet if lastSeenAt is empty.
QString DevicesPopover::statusText(const LinkedDevice& device, const QDateTime& now)
{
    // The current device is marked "本机" beside its row; its status line says only the state.
    if (device.isCurrent)
        return device.online ? tr("在线") : tr("离线");
    if (device.online)
        return tr("在线");
    if (!device.lastSeenAt)
        return tr("离线 · 尚未连接");
    return tr("离线 · 最近活跃 %1").arg(DesignTokens::messageTimestamp(device.lastSeenAt->toLocalTime(), now));
}

void DevicesPopover::popUp(QWidget* anchor)
{
    // The anchor comes first because place() reads it, and placing before show() keeps the popup
    // from appearing elsewhere and then jumping.
    m_anchor = anchor;
    place();
    show();
    // The list shown meanwhile is the one the model already has; the answer lands in the model.
    m_model->deviceLink().reloadLinkedDevices();
}

QList<QWidget*> DevicesPopover::rows() const
{
    QList<QWidget*> rows;
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* row = m_rows->itemAt(i)->widget();
        // The text shown for an empty list is a label, so the cast keeps it out of the rows.
        if (row && !qobject_cast<QLabel*>(row))
            rows.append(row);
    }
    return rows;
}

QString DevicesPopover::emptyText() const
{
    // A single item is either that text or the one device row; the row is a plain QWidget, so the
    // cast gives null for it and the result is empty.
    auto* label = m_rows->count() == 1 ? qobject_cast<QLabel*>(m_rows->itemAt(0)->widget()) : nullptr;
    return label ? label->text() : QString();
}

QWidget* DevicesPopover::confirmSignOut(const LinkedDevice& device)
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr("退出这台设备的登录？"), tr("退出这台设备的登录？"),
                                QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(tr("那台设备会立刻掉线，并且不再收到新消息。"));
    QPushButton* signOut = box->addButton(tr("退出登录"), QMessageBox::DestructiveRole);
    box->addButton(tr("取消"), QMessageBox::RejectRole);
    // While the box is open the model can change its list or go away, so the identifier is copied
    // and the link guarded.
    QPointer<DeviceLinkModel> link(&m_model->deviceLink());
    const DeviceID deviceID = device.deviceID;
    connect(box, &QMessageBox::buttonClicked, this, [link, signOut, deviceID](QAbstractButton* clicked) {
        // The model reloads the list after a revocation and warns when it fails; the task
        // runs on even when the popover closes.
        if (clicked == signOut && link)
            link->revokeLinkedDevice(deviceID);
    });
    // open() returns at once; the decision arrives later through buttonClicked, and the box
    // deletes itself when closed.
    box->open();
    return box;
}

void DevicesPopover::rebuild()
{
    // takeAt() passes on ownership of the item, and deleting a layout item leaves its widget
    // alone, so both are deleted here. Without that the old rows would stay in the scroll area
    // among the new ones.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ColorToken& secondary = DesignTokens::secondaryLabel();
    const ColorToken& green = DesignTokens::brandGreen();
    const DeviceLinkModel& link = m_model->deviceLink();
    // The error text is used just when there is no device to list; known devices stay on show
    // after a failed reload as long as the model keeps them.
    if (link.linkedDevices().isEmpty()) {
        m_rows->addWidget(new TokenLabel(labelPreview(link.linkedDevicesError().value_or(tr("暂无设备信息"))),
                                         Typography::font(Typography::Style::callout), secondary));
        place();
        return;
    }
    for (const LinkedDevice& device : link.linkedDevices()) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        auto* icon = new AppIconView(platformIcon(device.platform), AppIconVariant::outline, 24);
        icon->setColor(device.online ? green : secondary);
        h->addWidget(icon);
        auto* details = new QVBoxLayout;
        details->setSpacing(2);
        const QString title = platformTitle(device.platform);
        details->addWidget(new TokenLabel(title, Typography::font(Typography::Style::callout, QFont::Medium),
                                          DesignTokens::primaryLabel()));
        // The name comes from the server's list, and may be any length.
        details->addWidget(new TokenLabel(labelPreview(device.name.value_or(tr("未命名设备"))), Typography::font(Typography::Style::caption), secondary));
        QFont mono = Typography::font(Typography::Style::caption2);
        mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        details->addWidget(new TokenLabel(tr("设备 ID · %1").arg(shortID(device.deviceID)), mono, secondary));
        details->addWidget(new TokenLabel(statusText(device), Typography::font(Typography::Style::caption2), device.online ? green : secondary));
        h->addLayout(details, 1);
        h->addSpacing(6);
        if (device.isCurrent) {
            h->addWidget(new TokenLabel(tr("本机"), Typography::font(Typography::Style::caption), secondary));
        } else {
            auto* signOut = new QPushButton(tr("退出登录"));
            signOut->setFlat(true);
            signOut->setFont(Typography::font(Typography::Style::caption));
            // A token, as the labels beside it: the popover may stay open across a switch of appearance.
            setTokenColor(signOut, QPalette::ButtonText, DesignTokens::systemRed());
            signOut->setAccessibleName(tr("退出 %1").arg(title));
            // The handler copies device, since the loop's reference points into a list that may be
            // replaced before the click.
            connect(signOut, &QPushButton::clicked, this, [this, device] { confirmSignOut(device); });
            h->addWidget(signOut);
        }
        row->setAccessibleName(title);
        m_rows->addWidget(row);
    }
    place();
}

// As tall as the list, but never taller than the screen: a server that lists hundreds of devices
// would push the rows and "添加设备" out of reach. Beyond that the rows scroll.
void DevicesPopover::place()
{
    // Rows added while the popover is open would show only at the next turn of the event loop, and
    // a hidden row has no height yet.
    for (QWidget* row : m_scroll->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        row->show();
    m_scroll->setFixedHeight(m_scroll->widget()->sizeHint().height());
    adjustSize();
    // Without an anchor the popover's own screen counts; with no screen at all the rectangle is
    // invalid, and both the height limit and the shift into view are skipped.
    const QScreen* shown = m_anchor ? m_anchor->screen() : screen();
    // Eight points off the screen's edges, as off its button.
    const QRect available = shown ? shown->availableGeometry().adjusted(8, 8, -8, -8) : QRect();
    if (available.isValid() && height() > available.height()) {
        // Just the scroll area gives way. A popover of 900 with 760 of rows on 700 available is
        // 200 too tall, so the rows get 560 and the rest keeps its 140. The floor of 0 covers
        // fixed parts that alone exceed the screen.
        m_scroll->setFixedHeight(std::max(0, m_scroll->height() - (height() - available.height())));
        adjustSize();
    }
    // rebuild() also runs from the constructor, before popUp() has given an anchor; then only the
    // size is settled.
    if (!m_anchor)
        return;
    // Eight to the right of the anchor, with the bottoms aligned: for an anchor 40 high and a
    // popover 400 high, y is -360 in the anchor's coordinates.
    QPoint corner = m_anchor->mapToGlobal(QPoint(m_anchor->width() + 8, m_anchor->height() - height()));
    if (available.isValid()) {
        // QRect::right() is left plus width minus one, hence the + 1. With 1920 usable pixels
        // starting at 0, right is 1911 after the margin, so a popover 300 wide starts at 1612 at
        // most. The outer max lets the left and top edges win when the popover does not fit.
        corner.setX(std::max(available.left(), std::min(corner.x(), available.right() + 1 - width())));
        corner.setY(std::max(available.top(), std::min(corner.y(), available.bottom() + 1 - height())));
    }
    move(corner);
}

} // namespace tessarin
