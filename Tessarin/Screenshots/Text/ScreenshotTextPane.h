#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tessarin {

// One titled, editable text of the text window with a button that copies it.
class ScreenshotTextPane : public QWidget {
    Q_OBJECT
public:
    explicit ScreenshotTextPane(const QString& title, QWidget* parent = nullptr);

    QString text() const;
    // Leaves the editor (and its cursor) alone when it already shows this text.
    void setText(const QString& text);
    void setEditable(bool editable);

    QPlainTextEdit* editor() const { return m_editor; }
    QPushButton* copyButton() const { return m_copy; }

signals:
    void edited(const QString& text);

private:
    void refreshCopy();

    QLabel* m_title;
    QPushButton* m_copy;
    QPlainTextEdit* m_editor;
};

} // namespace tessarin
