#include "Tessarin/Settings/SettingsInfoSheet.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

SettingsInfoSheet::SettingsInfoSheet(const QString& title, const QStringList& paragraphs, int spacing, int width,
                                     QWidget* parent)
    : QDialog(parent), m_done(new QPushButton(tr("完成")))
{
    setWindowTitle(title);
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(spacing);
    layout->addWidget(plainLabel(title, Typography::font(Typography::Style::title2), DesignTokens::primaryLabel()));
    for (const QString& paragraph : paragraphs) {
        QLabel* label = plainLabel(paragraph, Typography::font(Typography::Style::body), DesignTokens::primaryLabel());
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(m_done);
    layout->addLayout(bottom);
    // A window is sized from its layout's size hint, which guesses the wrapped paragraphs' height
    // at another width: longer texts (the English ones) were clipped. Their height at the sheet's
    // width is what the sheet needs.
    setMinimumHeight(layout->totalHeightForWidth(width));
}

} // namespace tessarin
