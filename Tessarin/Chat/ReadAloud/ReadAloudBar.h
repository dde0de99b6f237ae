#pragma once

#include <QWidget>

#include <functional>

namespace tessarin {

// Over a conversation while it is read aloud: what is happening and how to stop it.
class ReadAloudBar : public QWidget {
    Q_OBJECT
public:
    // `drawnIn`: the page whose appearance the bar's background follows.
    ReadAloudBar(QWidget* drawnIn, std::function<void()> onStop, QWidget* parent = nullptr);
};

} // namespace tessarin
