/*
 * Shows one text under a title and reports edits through a signal, keeping the copy button enabled
 * only while there is text. Typing reaches the owner through edited(), whereas setText() changes
 * the editor silently, so an owner can write its own value back without starting a loop.
 */
#include "Tessarin/Screenshots/Text/ScreenshotTextPane.h"

#include "Tessarin/Design/Typography.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

ScreenshotTextPane::ScreenshotTextPane(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title)), m_copy(new QPushButton(tr("复制") + title)),
      m_editor(new QPlainTextEdit)
{
    m_title->setFont(Typography::font(Typography::Style::headline));
    m_title->setTextFormat(Qt::PlainText);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_title);
    header->addStretch();
    header->addWidget(m_copy);

    m_editor->setFont(Typography::systemFont(14));
    m_editor->setAccessibleName(title);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->document()->setDocumentMargin(6);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { border-radius: 6px; background: palette(base); }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(header);
    layout->addWidget(m_editor, 1);

    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        refreshCopy();
        emit edited(text());
    });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text());
    });
    refreshCopy();
}

QString ScreenshotTextPane::text() const
{
    return m_editor->toPlainText();
}

void ScreenshotTextPane::setText(const QString& text)
{
    // Replacing equal text would reset the cursor and the undo history on every keystroke that the
    // owner echoes back.
    if (this->text() == text)
        return;
    // The blocker also keeps the textChanged handler from running, hence the explicit
    // refreshCopy() below.
    const QSignalBlocker quiet(m_editor);
    m_editor->setPlainText(text);
    refreshCopy();
}

void ScreenshotTextPane::setEditable(bool editable)
{
    // Disables the editor only; the copy button still follows the text.
    m_editor->setEnabled(editable);
}

void ScreenshotTextPane::refreshCopy()
{
    // Blanks are text too; only an empty pane has nothing to copy.
    m_copy->setEnabled(!m_editor->document()->isEmpty());
}

} // namespace tessarin
