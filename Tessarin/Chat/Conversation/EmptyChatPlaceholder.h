#pragma once

#include <QWidget>

namespace tessarin {

// What the conversation area shows in the regular layout while no conversation is open.
class EmptyChatPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit EmptyChatPlaceholder(QWidget* parent = nullptr);
};

} // namespace tessarin
