#include "Tessarin/Moments/Composer/MomentAudienceSheet.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Moments/Composer/MomentDialogButton.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tessarin {

class MomentAudienceSheet::ModeRow : public QAbstractButton {
public:
    ModeRow(MomentAudienceMode mode, QWidget* parent = nullptr) : QAbstractButton(parent), m_mode(mode)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(62);
        setAccessibleName(MomentAudience::title(mode));
        setAccessibleDescription(MomentAudience::subtitle(mode));
    }
    MomentAudienceMode mode() const { return m_mode; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor green = DesignTokens::brandGreen().light;
        const QColor secondary = DesignTokens::secondaryLabel().light;
        const QRectF mark(0.5, (height() - 16) / 2.0 + 0.5, 15, 15);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(green);
            painter.drawEllipse(mark);
            painter.setBrush(Qt::white);
            painter.drawEllipse(QRectF(mark.center() - QPointF(2.5, 2.5), QSizeF(5, 5)));
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(isChecked() ? green : secondary, 1));
        painter.drawEllipse(mark);
        const QFont body = Typography::font(Typography::Style::body);
        const QFont callout = Typography::font(Typography::Style::callout);
        const int textLeft = 16 + 12;
        const int titleHeight = QFontMetrics(body).height();
        const int subtitleHeight = QFontMetrics(callout).height();
        const int top = (height() - titleHeight - 4 - subtitleHeight) / 2;
        painter.setFont(body);
        painter.setPen(DesignTokens::primaryLabel().light);
        painter.drawText(QRect(textLeft, top, width() - textLeft, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         MomentAudience::title(m_mode));
        painter.setFont(callout);
        painter.setPen(secondary);
        painter.drawText(QRect(textLeft, top + titleHeight + 4, width() - textLeft, subtitleHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, MomentAudience::subtitle(m_mode));
        painter.setPen(DesignTokens::separator().light);
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }

private:
    MomentAudienceMode m_mode;
};

MomentAudienceSheet::MomentAudienceSheet(MomentAudienceSelection initial, std::function<void()> onCancel,
                                         std::function<void(const MomentAudienceSelection&)> onConfirm,
                                         QWidget* parent)
    : QDialog(parent), m_selection(std::move(initial)), m_onCancel(std::move(onCancel)),
      m_onConfirm(std::move(onConfirm)), m_cancel(new MomentDialogButton(tr("取消"), false)),
      m_confirm(new MomentDialogButton(tr("确定"), true))
{
    setWindowModality(Qt::WindowModal);
    QPalette palette = DesignTokens::palette(Appearance::light);
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(28);
    auto* title = new QLabel(tr("谁可以看"));
    title->setFont(Typography::font(Typography::Style::headline, QFont::DemiBold));
    layout->addWidget(title);
    auto* modes = new QVBoxLayout;
    modes->setSpacing(0);
    for (MomentAudienceMode mode : {MomentAudienceMode::everyone, MomentAudienceMode::onlyMe}) {
        auto* row = new ModeRow(mode);
        connect(row, &QAbstractButton::clicked, this, [this, mode] { choose(mode); });
        m_rows.append(row);
        modes->addWidget(row);
    }
    layout->addLayout(modes);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(30, 20, 30, 0);
    buttons->setSpacing(10);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    m_confirm->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_onConfirm)
            m_onConfirm(m_selection);
    });
    choose(m_selection.mode);
}

void MomentAudienceSheet::choose(MomentAudienceMode mode)
{
    m_selection.mode = mode;
    for (ModeRow* row : std::as_const(m_rows))
        row->setChecked(row->mode() == mode);
}

QAbstractButton* MomentAudienceSheet::row(MomentAudienceMode mode) const
{
    for (ModeRow* row : m_rows) {
        if (row->mode() == mode)
            return row;
    }
    return nullptr;
}

void MomentAudienceSheet::dismiss()
{
    m_dismissing = true;
    done(QDialog::Accepted);
}

void MomentAudienceSheet::reject()
{
    if (m_onCancel)
        m_onCancel();
}

void MomentAudienceSheet::closeEvent(QCloseEvent* event)
{
    if (m_dismissing) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

} // namespace tessarin
