#pragma once

#include <QDateTime>
#include <QWidget>

namespace tessarin {

// The centred time label between messages; the label is computed against the time it is drawn.
class TimeSeparator : public QWidget {
    Q_OBJECT
public:
    explicit TimeSeparator(QDateTime date, QWidget* parent = nullptr);

    QString label(const QDateTime& now = QDateTime::currentDateTime()) const;
    QDateTime date() const { return m_date; }
    void setDate(QDateTime date);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QDateTime m_date;
};

} // namespace tessarin
