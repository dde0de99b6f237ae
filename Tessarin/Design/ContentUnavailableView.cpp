/*
 * Stacks an icon, a title and an optional description between two equal stretches, which keep the
 * block vertically centred at any height. `addAction` relies on the closing stretch being the last
 * layout item and inserts above it.
 */
#include "Tessarin/Design/ContentUnavailableView.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

ContentUnavailableView::ContentUnavailableView(const QString& title, AppIcon icon, const QString& description,
                                               QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_title(new QLabel(title, this))
{
    m_layout->addStretch(1);
    auto* iconView = new AppIconView(icon, AppIconVariant::outline, 44, this);
    iconView->setForegroundRole(QPalette::PlaceholderText);
    m_layout->addWidget(iconView, 0, Qt::AlignHCenter);
    m_layout->addSpacing(6);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Typography::font(Typography::Style::title2, QFont::Bold));
    m_title->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(m_title);
    // Tests for null, not empty: an empty but non-null description still gets its label.
    if (!description.isNull()) {
        m_description = new QLabel(description, this);
        m_description->setTextFormat(Qt::PlainText);
        m_description->setWordWrap(true);
        m_description->setAlignment(Qt::AlignCenter);
        m_description->setFont(Typography::font(Typography::Style::callout));
        m_description->setForegroundRole(QPalette::PlaceholderText);
        m_layout->addWidget(m_description);
    }
    m_layout->addStretch(1);
}

QPushButton* ContentUnavailableView::addAction(const QString& title)
{
    auto* button = new QPushButton(title, this);
    // Goes in before the closing stretch. With no description the layout holds 5 items, so the
    // button lands at index 4.
    m_layout->insertWidget(m_layout->count() - 1, button, 0, Qt::AlignHCenter);
    // The count has grown by one, so this index is the button's own: 6 - 2 = 4 puts the gap there
    // and moves the button to 5, below it.
    m_layout->insertSpacing(m_layout->count() - 2, 8);
    return button;
}

} // namespace tessarin
