/*
 * Builds the note dialog and steers it through editing, saving and closing. Each edit, save or
 * failure ends in one refresh that derives the buttons and the error line from the saving flag and
 * the stored error. A save runs as a coroutine that either accepts the dialog or puts it back into
 * editing with an error. Escape, the cancel button and the window's close all respect the same two
 * flags: saving blocks them, and closing, set just before the dialog ends, lets it go despite
 * edited fields.
 */
#include "Tessarin/Favorites/FavoriteNoteEditor.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace tessarin {

FavoriteNoteEditor::FavoriteNoteEditor(AppModel* model, std::optional<FavoriteRecord> favorite, QWidget* parent)
    : QDialog(parent), m_model(model), m_favorite(std::move(favorite)), m_title(new QLineEdit),
      m_text(new QPlainTextEdit), m_cancel(new QPushButton(tr("取消"))), m_save(new QPushButton(tr("保存"))),
      m_errorLabel(new QLabel)
{
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);
    const QString heading = m_favorite ? tr("编辑收藏") : tr("写笔记");
    setWindowTitle(heading);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->addWidget(plainLabel(heading, Typography::font(Typography::Style::headline), DesignTokens::primaryLabel()));
    header->addStretch(1);
    // Push buttons in a dialog are auto-default, so without this Return in the title field could
    // press one of them.
    m_cancel->setAutoDefault(false);
    header->addWidget(m_cancel);
    m_save->setAutoDefault(false);
    m_save->setShortcut(QKeySequence::Save);
    header->addWidget(m_save);
    column->addLayout(header);

    m_title->setPlaceholderText(tr("标题"));
    m_title->setAccessibleName(tr("笔记标题"));
    m_title->setText(m_favorite ? m_favorite->title.value_or(QString()) : QString());
    column->addWidget(m_title);

    m_text->setFont(Typography::systemFont(14));
    m_text->setAccessibleName(tr("笔记正文"));
    m_text->setPlainText(m_favorite ? m_favorite->body.value_or(QString()) : QString());
    m_text->document()->setDocumentMargin(6);
    followAppearance();
    column->addWidget(m_text, 1);

    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(Typography::font(Typography::Style::callout));
    setTokenColor(m_errorLabel, QPalette::WindowText, DesignTokens::systemRed());
    column->addWidget(m_errorLabel);

    connect(m_title, &QLineEdit::textChanged, this, &FavoriteNoteEditor::refresh);
    connect(m_text, &QPlainTextEdit::textChanged, this, &FavoriteNoteEditor::refresh);
    connect(m_cancel, &QPushButton::clicked, this, &FavoriteNoteEditor::cancel);
    connect(m_save, &QPushButton::clicked, this, &FavoriteNoteEditor::save);
    // The fields were filled before the signals were connected, so the first state has to be set
    // by hand.
    refresh();
}

void FavoriteNoteEditor::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        followAppearance();
}

void FavoriteNoteEditor::followAppearance()
{
    // A style sheet keeps the colour written into it.
    const QString sheet = QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 4px; }")
                              .arg(DesignTokens::hairline().in(this).name(QColor::HexArgb));
    // Setting a style sheet restyles the widget, so an unchanged colour is skipped.
    if (m_text->styleSheet() != sheet)
        m_text->setStyleSheet(sheet);
}

// Compares with the favorite as it was opened. A missing title or body counts as empty, so a new
// note with both fields blank has no changes, while one typed space is a change.
bool FavoriteNoteEditor::hasChanges() const
{
    const QString title = m_favorite ? m_favorite->title.value_or(QString()) : QString();
    const QString body = m_favorite ? m_favorite->body.value_or(QString()) : QString();
    return m_title->text() != title || m_text->toPlainText() != body;
}

// Only the body is required: a body of spaces and line breaks cannot be saved, an empty title can.
bool FavoriteNoteEditor::canSave() const
{
    return !m_saving && !m_text->toPlainText().trimmed().isEmpty();
}

void FavoriteNoteEditor::refresh()
{
    m_cancel->setEnabled(!m_saving);
    m_save->setEnabled(canSave());
    m_save->setText(m_saving ? tr("保存中…") : tr("保存"));
    m_errorLabel->setVisible(m_error.has_value());
    // Appended, not filled in: the error text is shown as it is.
    m_errorLabel->setText(m_error ? tr("保存失败：") + *m_error : QString());
}

void FavoriteNoteEditor::save()
{
    if (!canSave() || !m_model)
        return;
    // Set before runSave(), because the coroutine runs at once up to its first suspension and may
    // already have cleared the flag again when the call returns.
    m_saving = true;
    m_error.reset();
    refresh();
    runSave(m_title->text(), m_text->toPlainText());
}

QCoro::Task<void> FavoriteNoteEditor::runSave(QString title, QString text)
{
    QPointer<FavoriteNoteEditor> self(this);
    QPointer<AppModel> model = m_model;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> saving = model->saveFavoriteNote(m_favorite, std::move(title), std::move(text));
        co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    // The dialog may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    if (!failure) {
        // The fields still differ from m_favorite after a save; the flag keeps closeEvent() from
        // refusing.
        self->m_closing = true;
        self->accept();
        co_return;
    }
    // With the model gone the error is an empty string, yet it is set, so refresh() still shows
    // the failure prefix.
    self->m_error = model ? model->userMessage(failure) : QString();
    self->m_saving = false;
    self->refresh();
}

void FavoriteNoteEditor::cancel()
{
    if (m_saving)
        return;
    if (!hasChanges()) {
        m_closing = true;
        // Names the base class because this class's reject() calls cancel() and would recurse.
        QDialog::reject();
        return;
    }
    // One question at a time. The box deletes itself on closing, which nulls this QPointer and
    // lets a later cancel ask again.
    if (m_discard)
        return;
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(tr("放弃未保存的内容？"));
    box->setText(tr("放弃未保存的内容？"));
    box->setTextFormat(Qt::PlainText);
    QPushButton* discard = box->addButton(tr("放弃修改"), QMessageBox::DestructiveRole);
    box->addButton(tr("继续编辑"), QMessageBox::RejectRole);
    QPointer<FavoriteNoteEditor> self(this);
    connect(discard, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        self->m_closing = true;
        self->QDialog::reject();
    });
    m_discard = box;
    box->open();
}

void FavoriteNoteEditor::reject()
{
    // Escape goes through the same question as "取消".
    cancel();
}

void FavoriteNoteEditor::closeEvent(QCloseEvent* event)
{
    // A changed or saving editor closes only through its own buttons.
    if (!m_closing && (m_saving || hasChanges())) {
        event->ignore();
        return;
    }
    // QDialog::closeEvent() calls reject(), so an unchanged editor closes by way of cancel().
    QDialog::closeEvent(event);
}

} // namespace tessarin
