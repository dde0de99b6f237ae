/*
 * Draws a QR code in black on a white rounded plate, with an optional widget over its centre. The
 * constructor renders the content into a stored bitmap, fixes the margin and corner radius, and
 * creates a text fallback if there is no bitmap. Layout and painting both take their square from
 * codeRect, so the code, the fallback and the centre mark stay aligned.
 */
#include "Tessarin/Account/QRCodeView.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/IconLabel.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Platform/QRCode/QRCodeMatrix.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tessarin {
namespace {

constexpr double minimumQuietZone = 16;

// Rejects NaN and infinity as well as zero and negative sizes, none of which can be turned into
// pixel counts.
bool isUsableSize(double size)
{
    return std::isfinite(size) && size > 0;
}

} // namespace

// Rounds up, so the bitmap is at least as large as the requested size: 200 over 29 modules is 6.9,
// giving 7 pixels per module and a bitmap 203 wide. Unusable input gives 1.
int QRCodeView::scaleFactor(double size, int moduleCount)
{
    if (moduleCount <= 0 || !isUsableSize(size))
        return 1;
    return std::max(int(std::ceil(size / moduleCount)), 1);
}

// The bitmap holds only the modules; the margin around them comes from the widget. Nullopt means
// an unusable size or content that could not be encoded.
std::optional<QImage> QRCodeView::render(const QString& content, double size, const QString& correctionLevel)
{
    if (!isUsableSize(size))
        return std::nullopt;
    const std::optional<QRCodeMatrix> matrix = QRCodeMatrix::encode(content.toUtf8(), correctionLevel);
    if (!matrix)
        return std::nullopt;
    const int scale = scaleFactor(size, matrix->width);
    const int side = matrix->width * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < matrix->width; ++y)
        for (int x = 0; x < matrix->width; ++x)
            if (matrix->isDark(x, y))
                for (int dy = 0; dy < scale; ++dy) {
                    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y * scale + dy));
                    std::fill(line + x * scale, line + (x + 1) * scale, qRgb(0, 0, 0));
                }
    return image;
}

// Four modules wide but at least 16: for 29 modules, size 200 gives 28, while size 80 gives 12 and
// is raised to 16. An override is taken as it is, even below 16.
double QRCodeView::quietZone(const QString& content, const Options& options)
{
    if (options.quietZoneOverride)
        return *options.quietZoneOverride;
    const std::optional<QRCodeMatrix> matrix = QRCodeMatrix::encode(content.toUtf8(), options.correctionLevel);
    if (!matrix)
        return minimumQuietZone;
    const double q = std::ceil(options.size / matrix->width * 4);
    return std::isfinite(q) && q >= minimumQuietZone ? q : minimumQuietZone;
}

double QRCodeView::cornerRadius(const Options& options)
{
    if (options.quietZoneOverride)
        return *options.quietZoneOverride > 0 ? 6 : 0;
    return 6;
}

QRCodeView::QRCodeView(QString content, Options options, QWidget* parent)
    : QWidget(parent), m_content(std::move(content)), m_options(std::move(options))
{
    m_image = render(m_content, m_options.size, m_options.correctionLevel);
    m_quietZone = quietZone(m_content, m_options);
    m_radius = cornerRadius(m_options);
    setAccessibleName(m_options.accessibilityName);
    if (!m_image) {
        m_fallback = new IconLabel(tr("无法生成二维码，请复制链接"), AppIcon::qrcode, AppIconVariant::outline, 15, this);
        m_fallback->setFont(Typography::font(Typography::Style::caption));
        m_fallback->titleLabel()->setFont(Typography::font(Typography::Style::caption));
        // The plate is white in any appearance, so the fallback's text and icon are fixed to
        // black.
        QPalette black = m_fallback->palette();
        black.setColor(QPalette::WindowText, Qt::black);
        m_fallback->setPalette(black);
        m_fallback->titleLabel()->setPalette(black);
        m_fallback->iconView()->setColor(QColor(Qt::black));
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Makes the mark a child of this view. Setting a parent hides a widget, so it has to be shown
// again afterwards.
void QRCodeView::setCenterMark(QWidget* mark)
{
    m_centerMark = mark;
    if (mark) {
        mark->setParent(this);
        mark->show();
    }
    layoutChildren();
}

QSize QRCodeView::sizeHint() const
{
    const double side = (isUsableSize(m_options.size) ? m_options.size : 0) + 2 * m_quietZone;
    const int s = int(std::ceil(side));
    return {s, s};
}

// With size 200 and a margin of 28 this is a 200 square at (28, 28), inside a widget of 256.
QRect QRCodeView::codeRect() const
{
    const int side = isUsableSize(m_options.size) ? int(std::lround(m_options.size)) : 0;
    const int q = int(std::lround(m_quietZone));
    return {q, q, side, side};
}

void QRCodeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void QRCodeView::layoutChildren()
{
    const QRect frame = codeRect();
    if (m_fallback) {
        // The frame is widened to at least one pixel, so an unusable size still gives the fallback
        // a valid rectangle.
        QRect r(QPoint(), m_fallback->sizeHint().boundedTo(frame.size().expandedTo(QSize(1, 1))));
        r.moveCenter(frame.center());
        m_fallback->setGeometry(r);
    }
    if (m_centerMark) {
        const QSize wanted = m_centerMark->sizeHint().isValid() ? m_centerMark->sizeHint() : m_centerMark->size();
        QRect r(QPoint(), wanted.boundedTo(frame.size()));
        r.moveCenter(frame.center());
        m_centerMark->setGeometry(r);
        m_centerMark->raise();
    }
}

void QRCodeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(plate, Qt::white);
    if (!m_image)
        return;
    // Fit the bitmap into the frame, keeping it square, without smoothing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Turned off again after the plate's round corners are filled, so module edges stay hard when
    // the 203 pixel bitmap is fitted into 200.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect frame = codeRect();
    painter.drawImage(QRectF(frame), *m_image);
}

} // namespace tessarin
