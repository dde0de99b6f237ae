/*
 * Builds the capture's control panel from labels and buttons at fixed positions and paints its
 * rounded background. The constructor makes every child once, and the window's children own their
 * own deletion through Qt parentage. Only the status label, the size label and the three buttons
 * are kept as members, since the title and hint do not change; no button is connected to anything
 * here.
 */
#include "Tessarin/Screenshots/Scrolling/ScrollingCaptureHUD.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Platform/Desktop/AllDesktopsHint.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace tessarin {

namespace {

QLabel* label(QWidget* parent, const QString& text, const QFont& font, QRect frame, bool wraps)
{
    auto* made = new QLabel(text, parent);
    // Plain text keeps Qt from reading markup into a message that happens to contain tags.
    made->setTextFormat(Qt::PlainText);
    made->setFont(font);
    made->setWordWrap(wraps);
    made->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    made->setGeometry(frame);
    return made;
}

QPushButton* button(QWidget* parent, const QString& title, QRect frame)
{
    auto* made = new QPushButton(title, parent);
    // Clicking a button must not move keyboard focus to it, as the user is still scrolling the
    // page underneath.
    made->setFocusPolicy(Qt::NoFocus);
    made->setGeometry(frame);
    return made;
}

} // namespace

ScrollingCaptureHUD::ScrollingCaptureHUD()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Leaves the corners outside the rounded rectangle see-through; paintEvent supplies the whole
    // background.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(tr("滚动截图"));
    // The children have absolute frames and no layout, so the panel must not be resized.
    setFixedSize(panelSize);
    label(this, tr("滚动截图"), Typography::systemFont(14, QFont::DemiBold), {14, 12, 342, 20}, false);
    label(this, tr("把鼠标移到截图区域内，手动向下滚动页面，结束后点击完成。"), Typography::systemFont(12),
          {14, 37, 342, 34}, true);
    m_status = label(this, tr("正在准备截图…"), Typography::systemFont(11), {14, 76, 342, 44}, true);
    QFont digits = Typography::systemFont(10);
    digits.setStyleHint(QFont::Monospace);
    digits.setFamilies({QStringLiteral("monospace")});
    m_size = label(this, QString(), digits, {14, 125, 342, 16}, false);
    QPalette secondary = m_size->palette();
    secondary.setColor(QPalette::WindowText, DesignTokens::secondaryLabel().in(this));
    m_size->setPalette(secondary);
    m_cancel = button(this, tr("取消"), {14, 148, 68, 26});
    m_resume = button(this, tr("继续采集"), {91, 148, 96, 26});
    m_finish = button(this, tr("完成"), {220, 148, 136, 26});
    requestAllDesktops(this);
}

void ScrollingCaptureHUD::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(DesignTokens::separator().in(this), 1));
    painter.setBrush(DesignTokens::panelBackground().in(this));
    // Half a unit of inset keeps the 1-wide border wholly inside the widget instead of being cut
    // in half at its edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace tessarin
