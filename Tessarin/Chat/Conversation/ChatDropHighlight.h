#pragma once

#include <QWidget>

namespace tessarin {

// The dashed green frame shown while an acceptable drag hovers over the conversation page.
class ChatDropHighlight : public QWidget {
    Q_OBJECT
public:
    explicit ChatDropHighlight(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessarin
