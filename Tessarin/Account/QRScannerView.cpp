/*
 * Shows camera pictures with a status panel over them. The scanner's statusChanged signal sets the
 * panel's text and visibility, and its previewFrame signal replaces the kept picture and asks for
 * a repaint. Scanning starts when the view is first shown and ends at the latest when the view is
 * destroyed.
 */
#include "Tessarin/Account/QRScannerView.h"

#include "Tessarin/Account/AccountPageStyle.h"
#include "Tessarin/Account/QRScanner.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Platform/Camera/QtCameraFrameSource.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tessarin {
namespace {

QRScanner* defaultScanner()
{
    // Shared because std::function copies its callable, and each copy of the clock must read the
    // same running timer. 250 ms elapsed reads as 0.25.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return new QRScanner(std::make_unique<QtCameraFrameSource>(), [timer] { return timer->elapsed() / 1000.0; });
}

// The panel over the picture: fills the scanner on the secondary background.
class StatusPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), DesignTokens::panelBackground().in(this));
    }
};

} // namespace

QRScannerView::QRScannerView(std::function<void(QString)> onScan, QWidget* parent)
    : QRScannerView(defaultScanner(), std::move(onScan), parent)
{
}

QRScannerView::QRScannerView(QRScanner* scanner, std::function<void(QString)> onScan, QWidget* parent)
    : QWidget(parent), m_scanner(scanner)
{
    // From here the view owns the scanner and deletes it with its other children.
    m_scanner->setParent(this);
    m_scanner->setOnScan(std::move(onScan));
    m_panel = new StatusPanel(this);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addStretch(1);
    auto* icon = new AppIconView(AppIcon::camera, AppIconVariant::outline, 20, m_panel);
    icon->setColor(DesignTokens::brandGreen());
    column->addWidget(icon, 0, Qt::AlignHCenter);
    m_message = AccountPageStyle::label({}, Typography::Style::callout, AccountPageStyle::Tone::primary, m_panel, true);
    column->addWidget(m_message);
    column->addStretch(1);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_panel);

    connect(m_scanner, &QRScanner::statusChanged, this, &QRScannerView::refreshStatus);
    connect(m_scanner, &QRScanner::previewFrame, this, [this](const QImage& frame) {
        m_frame = frame;
        update();
    });
    // The scanner has had a status since its construction, and no signal will come for that one.
    refreshStatus();
}

QRScannerView::~QRScannerView()
{
    // Children are deleted only in the base destructor, so the scanner is still alive here;
    // stopping it now keeps its signals from reaching a half-destroyed view.
    m_scanner->stop();
}

void QRScannerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on each show; the scanner ignores the calls after the first.
    m_scanner->start();
}

void QRScannerView::refreshStatus()
{
    const QRScanner::Status& status = m_scanner->status();
    m_message->setText(status.message);
    m_panel->setVisible(status.visible);
}

void QRScannerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isNull())
        return;
    // Fill the view, keeping the picture's proportions (cropped at the long side).
    const QSize scaled = m_frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    // A 640x480 picture in a 300x300 view scales to 400x300, and centring it cuts 50 off at the
    // left and 50 at the right.
    QRect target(QPoint(), scaled);
    target.moveCenter(rect().center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame);
}

} // namespace tessarin
