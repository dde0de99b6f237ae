/*
 * Draws a rounded notice bar with an icon, a wrapping text and a close button. setBanner() stores
 * the kind, from which the icon is set at once and the background colour is looked up at each
 * paint. The close button just emits closeRequested(): the bar does not hide itself, that is left
 * to whoever listens.
 */
#include "Tessarin/Shell/BannerView.h"

#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace tessarin {

BannerView::BannerView(QWidget* parent)
    : QWidget(parent), m_icon(new AppIconView(AppIcon::infoCircle, AppIconVariant::outline, 15)), m_text(new QLabel),
      m_close(new QToolButton)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(10);
    m_icon->setColor(Qt::white);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    // Banner text can come from a server, so markup in it is shown as typed instead of being
    // interpreted.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(Typography::font(Typography::Style::callout));
    QPalette p = m_text->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    m_text->setPalette(p);
    layout->addWidget(m_text, 1);
    layout->addSpacing(8);
    m_close->setAutoRaise(true);
    m_close->setIcon(AppIconImageCache::shared().pixmap(AppIcon::close, AppIconVariant::outline, 15, Qt::white));
    m_close->setIconSize(QSize(15, 15));
    m_close->setToolTip(tr("关闭"));
    m_close->setAccessibleName(tr("关闭"));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    connect(m_close, &QToolButton::clicked, this, &BannerView::closeRequested);
    layout->addWidget(m_close, 0, Qt::AlignVCenter);
}

void BannerView::setBanner(const AppBanner& banner)
{
    m_kind = banner.kind;
    m_icon->setIcon(icon(banner.kind), AppIconVariant::outline);
    // At most three lines: the text is cut after the third.
    const QFontMetrics metrics(m_text->font());
    // With a line spacing of 18, for example, the label may grow to 54 and no further; shorter
    // texts take less.
    m_text->setMaximumHeight(metrics.lineSpacing() * 3);
    // A server's message can be one letter under a megabyte of marks: laid out whole, it froze the window.
    m_text->setText(labelPreview(banner.text));
    // The background is painted by hand from m_kind, and a new kind with the same text would not
    // by itself repaint the whole bar.
    update();
}

void BannerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, background(m_kind).in(this));
}

AppIcon BannerView::icon(AppBanner::Kind kind)
{
    switch (kind) {
    case AppBanner::Kind::danger: return AppIcon::alertTriangle;
    case AppBanner::Kind::success: return AppIcon::checkCircle;
    // Warning leaves the switch for the return below, which also gives a value outside the enum a
    // defined icon; background() works the same way.
    case AppBanner::Kind::warning: break;
    }
    return AppIcon::infoCircle;
}

const ColorToken& BannerView::background(AppBanner::Kind kind)
{
    switch (kind) {
    case AppBanner::Kind::danger: return DesignTokens::systemRed();
    case AppBanner::Kind::success: return DesignTokens::brandGreen();
    case AppBanner::Kind::warning: break;
    }
    return DesignTokens::systemOrange();
}

} // namespace tessarin
