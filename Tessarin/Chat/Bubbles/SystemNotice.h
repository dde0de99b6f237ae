#pragma once

#include <QWidget>

namespace tessarin {

// A short notice in a faint rounded box centred in its row, neutral or alarming (red). The
// text is shown as given and wraps inside the box.
class SystemNotice : public QWidget {
    Q_OBJECT
public:
    SystemNotice(QString text, bool isDanger, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    bool isDanger() const { return m_isDanger; }
    QColor tint() const;
    // The box within a row of the given width.
    QRect boxRect(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect(int width) const;

    QString m_text;
    bool m_isDanger;
};

} // namespace tessarin
