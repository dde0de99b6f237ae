#pragma once

#include "Tessarin/Design/AccessibleRowCache.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QAccessible>
#include <QListView>

#include <functional>
#include <optional>

namespace tessarin {

class MomentAudienceFriendRows;

// The friend chooser's list of chosen friends. Each painted row ends in a remove button, which a
// tap (press and release on it) or assistive technology presses.
class MomentAudienceChosenList : public QListView {
    Q_OBJECT
public:
    explicit MomentAudienceChosenList(MomentAudienceFriendRows* rows, QWidget* parent = nullptr);
    ~MomentAudienceChosenList() override;

    // The remove button's name for assistive technology.
    static QString removeLabel(const QString& name);

    MomentAudienceFriendRows* rows() const { return m_rows; }
    // A row's remove button in the viewport, empty for no such row.
    QRect removeButtonRect(int row) const;
    // The accessibility interface of a row's remove button, made on first request and kept while
    // the rows stay as they are.
    QAccessibleInterface* accessibleRow(int row, const std::function<QAccessibleInterface*()>& make);

signals:
    void removeRequested(const UserID& user);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::optional<UserID> removeButtonAt(const QPoint& point) const;

    MomentAudienceFriendRows* m_rows;
    std::optional<UserID> m_pressed;
    AccessibleRowCache m_accessibleRows;
};

} // namespace tessarin
