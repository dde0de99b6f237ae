/*
 * Asks whether to keep a draft and reports the answer through callbacks, without closing itself.
 * Either button, or Escape through reject(), runs its callback if one is set, and the dialog stays
 * open until dismiss() is called. Until then closeEvent() ignores close requests from the window
 * system.
 */
#include "Tessarin/Moments/Composer/MomentKeepDraftDialog.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Moments/Composer/MomentDialogButton.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tessarin {

MomentKeepDraftDialog::MomentKeepDraftDialog(Callbacks callbacks, QWidget* parent)
    : QDialog(parent), m_callbacks(std::move(callbacks)), m_discard(new MomentDialogButton(tr("不保留"), false)),
      m_keep(new MomentDialogButton(tr("保留"), true))
{
    setWindowModality(Qt::WindowModal);
    QPalette palette = DesignTokens::palette(Appearance::light);
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setFixedWidth(280);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(32);
    auto* question = new QLabel(tr("将此次编辑保留?"));
    question->setFont(Typography::font(Typography::Style::headline, QFont::DemiBold));
    question->setAlignment(Qt::AlignCenter);
    layout->addWidget(question);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_discard);
    buttons->addWidget(m_keep);
    layout->addLayout(buttons);
    // The buttons switch off autoDefault, so Return means keep even while the other button has the
    // focus.
    m_keep->setDefault(true);
    connect(m_keep, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onKeep)
            m_callbacks.onKeep();
    });
    connect(m_discard, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onDiscard)
            m_callbacks.onDiscard();
    });
}

void MomentKeepDraftDialog::dismiss()
{
    // Must precede done(), because closeEvent() refuses to close while this is false.
    m_dismissing = true;
    done(QDialog::Accepted);
}

// Does not call QDialog::reject(), which would hide the dialog before its owner has decided.
void MomentKeepDraftDialog::reject()
{
    if (m_callbacks.onEscape)
        m_callbacks.onEscape();
}

void MomentKeepDraftDialog::closeEvent(QCloseEvent* event)
{
    if (m_dismissing) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

} // namespace tessarin
