/*
 * Builds and paints the strip shown while a voice message is recorded, from state handed in by its
 * owner. setInputs() stores that state in the strip and passes a copy to the send button, which
 * picks one of three looks at paint time: opening the microphone, hovered, or recording. Clicks
 * travel the other way, through the callbacks in the stored state. The two button classes are
 * known only here, so the strip keeps them as QAbstractButton and casts the send button back when
 * it needs more.
 */
#include "Tessarin/Voice/VoiceMessageControls.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/Typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tessarin {

namespace {

// The light surface is the composer's own grey, so a hairline keeps the buttons' edges visible.
QPen edge(const QWidget* widget)
{
    QColor color = DesignTokens::primaryLabel().in(widget);
    color.setAlphaF(0.1f);
    return QPen(color, 1);
}

// The round cancel button: a close glyph on the light surface.
class CancelRecordingButton : public QAbstractButton {
public:
    explicit CancelRecordingButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(VoiceMessageControls::tr("取消语音消息"));
        setToolTip(VoiceMessageControls::tr("取消录音，保留文字草稿"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(edge(this));
        p.setBrush(DesignTokens::incomingBubble().in(this));
        // A one-wide pen straddles its path, so the circle is drawn half a pixel inside the 30 ×
        // 30 widget; on the full rectangle the outer half of the line would be cut off.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // Centred by hand: (30 - 17) / 2 = 6.5, so a new button size needs a new offset.
        const QRectF glyph(QPointF(6.5, 6.5), QSizeF(17, 17));
        AppIconView::paint(p, glyph, AppIcon::close, AppIconVariant::outline, DesignTokens::secondaryLabel().in(this));
    }
};

// The wide send button: the time, the meter and the send badge; "发送" under the pointer; a
// spinner while the microphone opens.
class SendRecordingButton : public QAbstractButton {
public:
    explicit SendRecordingButton(QWidget* parent) : QAbstractButton(parent), m_spinner(new Spinner(12, this))
    {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setMaximumWidth(VoiceMessageControls::sendMaximumWidth);
        setFixedHeight(VoiceMessageControls::height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setToolTip(VoiceMessageControls::tr("结束录音并发送语音消息"));
        m_spinner->hide();
    }

    void present(const VoiceMessageControls::Inputs& inputs)
    {
        m_inputs = inputs;
        // A disabled button takes neither clicks nor key presses, so nothing can be sent before
        // recording runs.
        setEnabled(!inputs.isStarting);
        setAccessibleName(inputs.isStarting ? VoiceMessageControls::tr("正在开启麦克风")
                                            : VoiceMessageControls::tr("发送语音消息"));
        setAccessibleDescription(inputs.elapsed);
        m_spinner->setVisible(inputs.isStarting);
        placeSpinner();
        update();
    }
    bool hovering() const { return m_hovering; }
    QSize sizeHint() const override { return {VoiceMessageControls::sendMaximumWidth, VoiceMessageControls::height}; }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        m_hovering = true;
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        m_hovering = false;
        update();
        QAbstractButton::leaveEvent(event);
    }
    // The spinner is a child widget placed from the button's width, so a resize has to move it
    // again.
    void resizeEvent(QResizeEvent*) override { placeSpinner(); }
    // Shown again, the strip starts without the pointer over it.
    void hideEvent(QHideEvent*) override { m_hovering = false; }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(rect());
        QPainterPath capsule;
        // At height 36 the inset outline is 35 high with a radius of 17.5, which makes the ends
        // half circles.
        const QRectF outline = frame.adjusted(0.5, 0.5, -0.5, -0.5);
        capsule.addRoundedRect(outline, outline.height() / 2, outline.height() / 2);
        // The pointer may already be over the button while the microphone opens; the spinner and
        // its text must stay visible then, so hovering counts only afterwards.
        const bool lit = m_hovering && !m_inputs.isStarting;
        p.fillPath(capsule, (lit ? DesignTokens::brandGreen() : DesignTokens::incomingBubble()).in(this));
        if (!lit)
            p.strokePath(capsule, edge(this));
        if (m_inputs.isStarting) {
            p.setPen(DesignTokens::secondaryLabel().in(this));
            p.setFont(Typography::systemFont(12));
            p.drawText(startingTextRect(), Qt::AlignLeft | Qt::AlignVCenter, startingText());
        } else if (m_hovering) {
            paintSendLabel(p, frame);
        } else {
            paintRecordingRow(p, frame);
        }
    }

private:
    static QString startingText() { return VoiceMessageControls::tr("正在开启麦克风…"); }

    QRectF startingTextRect() const
    {
        const QFontMetricsF metrics(Typography::systemFont(12));
        // Spinner (12), gap (8) and text are centred as one group. With a text 90 wide in a 220
        // wide button the group is 110 wide and starts at 55, so the text starts at 55 + 12 + 8 =
        // 75.
        const double width = 12 + 8 + metrics.horizontalAdvance(startingText());
        const double left = (this->width() - width) / 2 + 12 + 8;
        return {left, 0, metrics.horizontalAdvance(startingText()) + 1, double(height())};
    }

    void placeSpinner()
    {
        const QRectF text = startingTextRect();
        // Steps back from the text over gap and spinner, 75 - 8 - 12 = 55 in the example above, so
        // the 12 and 8 here must match those in startingTextRect().
        m_spinner->move(int(std::lround(text.left() - 8 - 12)), (height() - 12) / 2);
    }

    void paintSendLabel(QPainter& p, const QRectF& frame)
    {
        const QFont font = Typography::systemFont(14, QFont::Medium);
        const QString title = VoiceMessageControls::tr("发送");
        const double textWidth = QFontMetricsF(font).horizontalAdvance(title);
        const double dotsWidth = 4 * 3 + 3 * 3;
        const double total = dotsWidth * 2 + textWidth + 2 * 10;
        // With a title 28 wide the total is 42 + 28 + 20 = 90. In a 220 wide button x then starts
        // at 65: dots to 86, title from 96 to 124, dots from 134 to 155.
        double x = frame.center().x() - total / 2;
        const double y = frame.center().y();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // Advances the shared x: four steps of 6 overshoot by one gap, and taking off 3 leaves x
        // at the last dot's right edge.
        auto dots = [&] {
            for (int i = 0; i < 4; ++i, x += 6)
                p.drawEllipse(QRectF(x, y - 1.5, 3, 3));
            x -= 3;
        };
        dots();
        x += 10;
        p.setPen(Qt::white);
        p.setFont(font);
        p.drawText(QRectF(x, 0, textWidth + 1, frame.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        x += textWidth + 10;
        // The title needed a pen; left on, it would outline the second group of dots.
        p.setPen(Qt::NoPen);
        dots();
    }

    void paintRecordingRow(QPainter& p, const QRectF& frame)
    {
        // Padding 12 before and 6 after; the time in a fixed frame so its width never moves.
        p.setPen(DesignTokens::secondaryLabel().in(this));
        p.setFont(Typography::systemFont(11));
        p.drawText(QRectF(12, 0, 34, frame.height()), Qt::AlignLeft | Qt::AlignVCenter, m_inputs.elapsed);

        // The row is laid out from the right: in a 220 wide button the badge starts at 220 - 6 -
        // 28 = 186.
        const QRectF badge(frame.right() - 6 - 28, frame.center().y() - 14, 28, 28);
        p.setPen(Qt::NoPen);
        p.setBrush(DesignTokens::brandGreen().in(this));
        p.drawEllipse(badge);
        // The icon's rectangle is centred on the origin so that it turns about the badge's centre.
        // Without the restore the meter bars would be drawn turned as well.
        p.save();
        p.translate(badge.center());
        p.rotate(180); // the down arrow, pointing up
        AppIconView::paint(p, QRectF(-9, -9, 18, 18), AppIcon::arrowDown, AppIconVariant::outline, Qt::white);
        p.restore();

        // Eight bars and seven gaps of 3 make 45, so the first bar stands at 186 - 8 - 45 = 133
        // and the last ends at 178, 8 before the badge.
        const double meterWidth = VoiceMessageControls::meterBars * 3 + (VoiceMessageControls::meterBars - 1) * 3;
        double x = badge.left() - 8 - meterWidth;
        p.setBrush(DesignTokens::brandGreen().in(this));
        for (int i = 0; i < VoiceMessageControls::meterBars; ++i, x += 6) {
            const double h = VoiceMessageControls::meterBarHeight(i, m_inputs.level);
            p.drawRoundedRect(QRectF(x, frame.center().y() - h / 2, 3, h), 1.5, 1.5);
        }
    }

    VoiceMessageControls::Inputs m_inputs;
    Spinner* m_spinner;
    bool m_hovering = false;
};

} // namespace

VoiceMessageControls::VoiceMessageControls(QWidget* parent)
    : QWidget(parent), m_cancel(new CancelRecordingButton(this)), m_send(new SendRecordingButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Takes the width that the capped send button cannot use, which keeps both buttons at the
    // right end.
    row->addStretch(1);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    row->addWidget(m_send, 1, Qt::AlignVCenter);
    setFixedHeight(height);
    // The callback is looked up at click time, so a later setInputs() takes effect without
    // reconnecting; an empty one is skipped, as calling it would throw.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onCancel)
            m_inputs.onCancel();
    });
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onSend && !m_inputs.isStarting)
            m_inputs.onSend();
    });
}

void VoiceMessageControls::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    // The cast holds because the constructor puts nothing but a SendRecordingButton in m_send.
    static_cast<SendRecordingButton*>(m_send)->present(m_inputs);
}

bool VoiceMessageControls::hoveringSend() const { return static_cast<SendRecordingButton*>(m_send)->hovering(); }

double VoiceMessageControls::meterBarHeight(int bar, double level)
{
    // NaN would pass through std::clamp unchanged, so it is caught first. Level 0.5 gives 14 × 0.5
    // + 4 = 11 for even bars and 8.5 for odd ones; silence leaves 4.
    const double clamped = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
    return (bar % 2 == 0 ? 14.0 : 9.0) * clamped + 4.0;
}

QString VoiceMessageControls::elapsedText(qint64 milliseconds)
{
    // Negative times count as zero, and part seconds are dropped: 9999 gives "0:09".
    const qint64 ms = std::max<qint64>(milliseconds, 0);
    return QStringLiteral("%1:%2").arg(ms / 60000).arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'));
}

} // namespace tessarin
