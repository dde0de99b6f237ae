/*
 * A text box that reports Return and Escape through callbacks and can turn an unfinished
 * input-method composition into ordinary text. While a composition is open, keys take the normal
 * text-edit path instead.
 */
#include "Tessarin/Screenshots/Annotation/ScreenshotInlineTextView.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>

namespace tessarin {

namespace {
// Composed text lives in the layout of the cursor's block, outside the document's text, until it
// is committed.
QString compositionText(const QTextEdit& box)
{
    const QTextLayout* layout = box.textCursor().block().layout();
    return layout ? layout->preeditAreaText() : QString();
}
} // namespace

ScreenshotInlineTextView::ScreenshotInlineTextView(QWidget* parent) : QTextEdit(parent) {}

bool ScreenshotInlineTextView::isComposing() const { return !compositionText(*this).isEmpty(); }

void ScreenshotInlineTextView::acceptComposition()
{
    if (!isComposing())
        return;
    if (hasFocus())
        QGuiApplication::inputMethod()->commit();
    // Without an input method that answers, the composition is committed as it stands.
    const QString pending = compositionText(*this);
    if (pending.isEmpty())
        return;
    // The event's own preedit is empty, so it clears the composition while inserting the same
    // text; sendEvent() delivers it before returning.
    QInputMethodEvent commit;
    commit.setCommitString(pending);
    QCoreApplication::sendEvent(this, &commit);
}

void ScreenshotInlineTextView::keyPressEvent(QKeyEvent* event)
{
    // Return or Escape may be meant for the composition here, so neither may close the box.
    if (isComposing()) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::ShiftModifier)
            insertPlainText(QStringLiteral("\n"));
        else if (onCommit)
            onCommit();
        event->accept();
        return;
    case Qt::Key_Escape:
        if (onCancel)
            onCancel();
        event->accept();
        return;
    default:
        QTextEdit::keyPressEvent(event);
    }
}

} // namespace tessarin
