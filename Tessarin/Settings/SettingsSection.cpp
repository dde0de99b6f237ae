/*
 * Builds a vertical stack of a title, a 16 px gap, a separator and an inner layout that starts
 * empty and is filled by addRow() in call order.
 */
#include "Tessarin/Settings/SettingsSection.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/Typography.h"

#include <QVBoxLayout>

namespace tessarin {

SettingsSection::SettingsSection(const QString& title, QWidget* parent) : QWidget(parent), m_rows(new QVBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title = plainLabel(title, Typography::systemFont(16, QFont::DemiBold), DesignTokens::primaryLabel());
    layout->addWidget(m_title);
    layout->addSpacing(16);
    layout->addWidget(separatorLine());
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // Nesting the inner layout here gives it an owner, and makes rows added later children of this
    // widget.
    layout->addLayout(m_rows);
}

void SettingsSection::addRow(QWidget* row) { m_rows->addWidget(row); }

} // namespace tessarin
