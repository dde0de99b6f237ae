#pragma once

// Stand-in for the selection toolbar of the bubbles and composer pieces.

#include <QWidget>

#include <functional>

class QPushButton;

namespace tessarin {

class MacSelectionToolbar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onForward, onCopy, onFavorite, onDelete, onMore; // empty: hidden
    };
    explicit MacSelectionToolbar(QWidget* parent = nullptr);
    void setActions(const Actions& actions);
    void setEnabledState(bool enabled);
    QList<QPushButton*> buttons() const { return m_buttons; }

private:
    Actions m_actions;
    QList<QPushButton*> m_buttons;
};

} // namespace tessarin
