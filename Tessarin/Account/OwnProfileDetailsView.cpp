/*
 * Shows the local identity held by the model, or just a header with a close button while there is
 * none. The constructor makes the header once; everything that depends on the identity hangs under
 * one container widget, which rebuild() discards and makes anew whenever the model reports
 * identityChanged. rebuild() also refreshes m_shownUserID, which copyUserID() reads later, and
 * ends in fitHeight() so that the fixed height is worked out again. Pointers to the labels and
 * buttons inside the container hold only until the next rebuild.
 */
#include "Tessarin/Account/OwnProfileDetailsView.h"

#include "Tessarin/Account/AccountPageStyle.h"
#include "Tessarin/Design/IconLabel.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinCore/Crypto/SafetyNumber.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {
namespace {

using AccountPageStyle::Tone;
using Typography::Style;

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    return AccountPageStyle::label(text, Style::subheadline, Tone::primary, parent, false, QFont::Medium);
}

QLabel* selectableMonospaced(const QString& text, Style style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text turns off QLabel's guess at rich text, so the string appears character for
    // character.
    label->setTextFormat(Qt::PlainText);
    label->setFont(AccountPageStyle::monospaced(style));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAccessibleName(text);
    return label;
}

// The column starts without a parent: the caller must hand it to addLayout(), which takes
// ownership. Widgets can go in before that because they already have the container as their
// parent.
QVBoxLayout* sectionColumn()
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    return column;
}

} // namespace

// The model must not be null, as rebuild() reads it before the constructor returns. onAddDevice
// may be empty.
OwnProfileDetailsView::OwnProfileDetailsView(AppModel* model, std::function<void()> onAddDevice, QWidget* parent)
    : QDialog(parent), m_model(model), m_onAddDevice(std::move(onAddDevice)), m_column(new QVBoxLayout(this)),
      m_close(new QPushButton(tr("关闭"), this))
{
    setWindowTitle(tr("账号与设备"));
    setFixedWidth(sheetWidth);
    m_column->setContentsMargins(22, 22, 22, 22);
    m_column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->addWidget(AccountPageStyle::label(tr("账号与设备"), Style::headline, Tone::primary, this));
    header->addStretch(1);
    // Escape reaches the dialog's reject(), which closes exactly as this button does.
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close);
    m_column->addLayout(header);

    connect(m_model, &AppModel::identityChanged, this, &OwnProfileDetailsView::rebuild);
    // The first build comes last because it appends below the header and then measures the whole
    // column.
    rebuild();
}

QString OwnProfileDetailsView::fingerprint(const LocalIdentity& identity)
{
    return SafetyNumber::compute(identity.ikSig.publicKey().raw(), identity.ikDh.publicKey().raw(),
                                 identity.userID.toByteArray());
}

QString OwnProfileDetailsView::deviceLabel(const LocalIdentity& identity)
{
    return tr("当前电脑 · %1").arg(identity.deviceID.shortHex());
}

void OwnProfileDetailsView::rebuild()
{
    // Deleting the container destroys the widgets inside it and takes it out of m_column; on the
    // first call it is null and nothing happens. The pointers below must be cleared along with it,
    // or the accessors would return dangling ones after the early return for a missing identity.
    delete m_identitySections;
    m_identitySections = nullptr;
    m_userID = nullptr;
    m_copy = nullptr;
    m_device = nullptr;
    m_addDevice = nullptr;
    m_fingerprint = nullptr;
    const std::optional<LocalIdentity>& identity = m_model->identity();
    // Stays empty without an identity, which copyUserID() takes as nothing to copy.
    m_shownUserID = identity ? identity->userID.hex() : QString();
    if (!identity) {
        fitHeight();
        return;
    }

    m_identitySections = new QWidget(this);
    auto* sections = new QVBoxLayout(m_identitySections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(18);

    QVBoxLayout* user = sectionColumn();
    user->addWidget(sectionTitle(tr("我的用户 ID"), m_identitySections));
    m_userID = selectableMonospaced(m_shownUserID, Style::callout, m_identitySections);
    user->addWidget(m_userID);
    m_copy = new QPushButton(m_copied ? tr("已复制") : tr("复制用户 ID"), m_identitySections);
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, this, &OwnProfileDetailsView::copyUserID);
    user->addWidget(m_copy, 0, Qt::AlignLeft);
    sections->addLayout(user);
    sections->addWidget(AccountPageStyle::divider(m_identitySections));

    QVBoxLayout* devices = sectionColumn();
    devices->addWidget(sectionTitle(tr("我的设备"), m_identitySections));
    m_device = new IconLabel(deviceLabel(*identity), AppIcon::mac, AppIconVariant::outline, 15, m_identitySections);
    devices->addWidget(m_device, 0, Qt::AlignLeft);
    m_addDevice = new QPushButton(m_identitySections);
    m_addDevice->setAutoDefault(false);
    // The button has no text of its own, as its caption is a child label, so assistive
    // technologies need the name set here.
    m_addDevice->setAccessibleName(tr("添加设备"));
    auto* addLabel = new IconLabel(tr("添加设备"), AppIcon::qrcodeScan, AppIconVariant::outline, 15, m_addDevice);
    // The label lies on top of the button and would otherwise receive the mouse first; this lets
    // clicks through to the button.
    addLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* addLayout = new QHBoxLayout(m_addDevice);
    addLayout->setContentsMargins(10, 3, 10, 3);
    addLayout->addWidget(addLabel);
    // A push button sizes itself by its own text and icon, both absent here, so the minimum has to
    // come from the inner layout.
    m_addDevice->setMinimumSize(addLayout->sizeHint());
    connect(m_addDevice, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function would throw.
        if (m_onAddDevice)
            m_onAddDevice();
    });
    devices->addWidget(m_addDevice, 0, Qt::AlignLeft);
    sections->addLayout(devices);
    sections->addWidget(AccountPageStyle::divider(m_identitySections));

    QVBoxLayout* print = sectionColumn();
    print->addWidget(sectionTitle(tr("我的安全码指纹"), m_identitySections));
    m_fingerprint = selectableMonospaced(fingerprint(*identity), Style::caption, m_identitySections);
    print->addWidget(m_fingerprint);
    sections->addLayout(print);

    m_column->addWidget(m_identitySections);
    fitHeight();
}

void OwnProfileDetailsView::fitHeight()
{
    // Drops the cached size hints so that the height is computed from the items the column holds
    // now. The total hint includes the column's margins.
    m_column->invalidate();
    setFixedHeight(m_column->totalSizeHint().height());
}

void OwnProfileDetailsView::copyUserID()
{
    if (m_shownUserID.isEmpty())
        return;
    AccountPageStyle::copyPlainText(m_shownUserID);
    m_copied = true;
    if (m_copy)
        m_copy->setText(tr("已复制"));
}

} // namespace tessarin
