/*
 * Builds a settings line in its constructor from nested layouts: an outer column holds a
 * horizontal line and then a one-pixel divider, and the horizontal line holds a column of texts
 * beside the control.
 */
#include "Tessarin/Design/SettingsRow.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/Typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tessarin {

namespace {
// The separator colour at 0.45 of its strength.
class RowDivider final : public QWidget {
public:
    RowDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QColor color = DesignTokens::separator().in(this);
        // Scales the token's own alpha instead of replacing it: a separator at alpha 0.2 would be
        // drawn at 0.09.
        color.setAlphaF(color.alphaF() * 0.45f);
        QPainter(this).fillRect(rect(), color);
    }
};
} // namespace

SettingsRow::SettingsRow(const QString& title, const std::optional<QString>& detail, QWidget* control,
                         QWidget* parent)
    : QWidget(parent), m_control(control)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 16, 0, 16);
    line->setSpacing(20);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_title = plainLabel(title, Typography::systemFont(15), DesignTokens::primaryLabel());
    // Long titles (English ones) wrap instead of pushing the control out of the pane.
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    if (detail) {
        m_detail = plainLabel(*detail, Typography::systemFont(12), DesignTokens::secondaryLabel());
        m_detail->setWordWrap(true);
        texts->addWidget(m_detail);
    }
    // Stretch 1 against the control's 0 gives the texts the spare width, which holds the control
    // at the trailing edge.
    line->addLayout(texts, 1);
    line->addWidget(control, 0, Qt::AlignVCenter);
    // Joining the installed layout makes the row the parent of the labels and the control, so Qt
    // deletes them with it.
    layout->addLayout(line);
    layout->addWidget(new RowDivider);
}

} // namespace tessarin
