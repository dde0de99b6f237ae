/*
 * Stands in for a section by letting a child view show its icon, title and notice, while the
 * widget itself paints only the background behind them.
 */
#include "Tessarin/Shell/SectionPlaceholder.h"

#include "Tessarin/Design/ContentUnavailableView.h"
#include "Tessarin/Design/DesignTokens.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tessarin {

SectionPlaceholder::SectionPlaceholder(RootSection section, QWidget* parent) : SectionContent(parent)
{
    auto* layout = new QVBoxLayout(this);
    // The layout reparents the view to this widget, which then deletes it.
    layout->addWidget(new ContentUnavailableView(RootSections::title(section), RootSections::icon(section), tr("即将推出")));
}

void SectionPlaceholder::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DesignTokens::contentBackground().in(this));
}

} // namespace tessarin
