#pragma once

#include <QWidget>

class QLabel;

namespace tessarin {

// Above a conversation whose peer's safety number changed: the warning and its two answers.
class SafetyNumberWarning : public QWidget {
    Q_OBJECT
public:
    explicit SafetyNumberWarning(QWidget* parent = nullptr);

    void setText(const QString& text);

signals:
    void checkRequested();
    void acknowledged();

private:
    QLabel* m_text;
};

} // namespace tessarin
