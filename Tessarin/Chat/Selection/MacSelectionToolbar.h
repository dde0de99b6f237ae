#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace tessarin {

// The bar of five icon buttons (forward, copy, favourite, delete, more) that stands in place of
// the composer while messages are selected. Its five cells share the width equally; all are
// enabled or dimmed together. It decides nothing: each button calls its action.
class MacSelectionToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 56;

    struct Actions {
        std::function<void()> onForward, onCopy, onFavorite, onDelete, onMore;
    };

    explicit MacSelectionToolbar(QWidget* parent = nullptr);

    void setActions(const Actions& actions) { m_actions = actions; }
    void setEnabledState(bool enabled);
    bool enabledState() const { return m_enabled; }
    QList<QAbstractButton*> buttons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Actions m_actions;
    bool m_enabled = true;
    QList<QAbstractButton*> m_buttons;
};

} // namespace tessarin
