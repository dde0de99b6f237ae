#pragma once

#include <QFrame>

class QPushButton;

namespace tessarin {

// The small popover in which the user copies or deletes an own comment, shown under the post.
// It reports the choice and closes; any other way of closing it reports `closed` alone.
class MomentCommentManagePopover : public QFrame {
    Q_OBJECT
public:
    MomentCommentManagePopover(bool canDelete, QWidget* parent);

    // Under a screen rectangle, centred on it, kept on its screen.
    void showBelow(const QRect& globalBounds);

    QPushButton* copyButton() const { return m_copy; }
    QPushButton* deleteButton() const { return m_delete; }

signals:
    void copyChosen();
    void deleteChosen();
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QPushButton* m_copy;
    QPushButton* m_delete = nullptr;
};

} // namespace tessarin
