#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QColorDialog>
#include <QPointer>

namespace tessarin {

// A small button filled with a colour that opens the colour panel (opacity included) on a
// click; the panel's choice becomes the well's colour and is reported through `colorChosen`.
// Setting the colour from outside reports nothing.
class ColorWell : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // What the panel does with its choice.
    void choose(const QColor& color);
    // The open panel, or none.
    QColorDialog* panel() const { return m_panel; }

    QSize sizeHint() const override { return {35, 24}; }

signals:
    void colorChosen(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openPanel();

    QColor m_color = Qt::black;
    QPointer<QColorDialog> m_panel;
};

} // namespace tessarin
