#pragma once

#include "Tessarin/Design/DesignTokens.h"

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tessarin {

// A search text field on a rounded fill with the search glyph in front and, when asked for,
// a clear button that shows while the field holds text.
class SearchField : public QWidget {
    Q_OBJECT
public:
    struct Style {
        double glyphSize = 14;
        const ColorToken* fill = nullptr;
        double radius = 6;
        QString placeholder;
        QString accessibleName;
        QString clearAccessibleName; // empty: no clear button
    };

    explicit SearchField(Style style, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    // Null when the field has no clear button.
    QToolButton* clearButton() const { return m_clear; }
    // Sets the text without reporting an edit.
    void setText(const QString& text);

signals:
    // The user typed (not setText).
    void edited(const QString& text);
    // The clear button was clicked; the field is empty already.
    void cleared();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateClear();

    Style m_style;
    QLineEdit* m_edit;
    QToolButton* m_clear = nullptr;
};

} // namespace tessarin
