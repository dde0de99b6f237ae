#pragma once

#include "Tessarin/Design/AppIcon.h"
#include "Tessarin/Media/MacMediaGalleryAction.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QAction;
class QMenu;

namespace tessarin {

// The strip above the gallery: buttons for moving, the grid, zoom, rotation and saving, an
// overflow menu for the file and message operations, and the pin button. It keeps no state:
// every control reports its action through `perform`, and the inputs decide what is enabled.
class MacMediaGalleryToolbar : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        bool hasPrevious = false;
        bool hasNext = false;
        bool isGrid = false;
        bool isImage = false;
        bool isLoaded = false;
        bool isPinned = false;
        bool hasMessage = false; // a message or an attachment is behind the item
        bool canForward = false;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    static constexpr int barHeight = 52;

    explicit MacMediaGalleryToolbar(std::function<void(MacMediaGalleryAction)> perform, QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }

    // The control of an action: a button, or for the overflow menu's actions a menu entry.
    QAbstractButton* button(MacMediaGalleryAction action) const { return m_buttons.value(action); }
    QAction* menuAction(MacMediaGalleryAction action) const { return m_menuActions.value(action); }
    QAbstractButton* moreButton() const { return m_more; }
    QMenu* moreMenu() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* iconButton(MacMediaGalleryAction action, AppIcon icon, const QString& text);
    QWidget* verticalSeparator();
    void refresh();

    std::function<void(MacMediaGalleryAction)> m_perform;
    Inputs m_inputs;
    QHash<MacMediaGalleryAction, QAbstractButton*> m_buttons;
    QHash<MacMediaGalleryAction, QAction*> m_menuActions;
    QAbstractButton* m_more = nullptr;
    QMenu* m_menu = nullptr;
};

} // namespace tessarin
