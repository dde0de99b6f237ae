/*
 * Lays out a centred warning text above two buttons and passes their clicks on as signals. The
 * widget neither hides itself nor records the answer; that is left to whoever connects.
 */
#include "Tessarin/Chat/Conversation/SafetyNumberWarning.h"

#include "Tessarin/Design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

SafetyNumberWarning::SafetyNumberWarning(QWidget* parent) : QWidget(parent), m_text(new QLabel)
{
    auto* warning = new QVBoxLayout(this);
    warning->setContentsMargins(12, 8, 12, 8);
    warning->setSpacing(8);
    // Plain text shows any markup in the given string literally.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    warning->addWidget(m_text);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // This stretch and the one after the buttons share the spare width, which keeps the pair
    // centred.
    buttons->addStretch(1);
    auto* check = new QPushButton(tr("核对安全码"));
    auto* acknowledge = new QPushButton(tr("知道了"));
    check->setObjectName(QStringLiteral("checkSafetyNumber"));
    acknowledge->setObjectName(QStringLiteral("acknowledgeSafetyNumber"));
    for (QPushButton* button : {check, acknowledge}) {
        button->setFont(Typography::font(Typography::Style::caption));
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    // The buttons were made without a parent; they become children of this widget when their row
    // joins its layout.
    warning->addLayout(buttons);
    connect(check, &QPushButton::clicked, this, &SafetyNumberWarning::checkRequested);
    connect(acknowledge, &QPushButton::clicked, this, &SafetyNumberWarning::acknowledged);
}

void SafetyNumberWarning::setText(const QString& text) { m_text->setText(text); }

} // namespace tessarin
