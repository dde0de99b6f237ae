#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QAbstractButton>

#include <optional>

namespace tessarin {

class ConversationAvatarSource;

// The moments row of the discover page's entry column: the moments glyph, "朋友圈", and the
// avatar of the friend whose post or interaction the user has not seen yet, with a red dot.
class DiscoverMomentsRow : public QAbstractButton {
    Q_OBJECT
public:
    DiscoverMomentsRow(ConversationAvatarSource* avatars, QWidget* parent = nullptr);

    void setReminder(std::optional<UserID> user, const QString& name);
    const std::optional<UserID>& reminder() const { return m_reminder; }

    QSize sizeHint() const override { return {210, 52}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ConversationAvatarSource* m_avatars;
    std::optional<UserID> m_reminder;
    QString m_reminderName;
    bool m_hovered = false;
};

} // namespace tessarin
