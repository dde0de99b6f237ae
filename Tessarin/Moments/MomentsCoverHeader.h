#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QFontMetrics>
#include <QWidget>

#include <optional>

namespace tessarin {

class ConversationAvatarSource;

// The top of the feed: the default grey cover with the user's name and avatar at its
// bottom-trailing corner, reaching 13 points into the space below it.
class MomentsCoverHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int spaceBelow = 26;

    MomentsCoverHeader(ConversationAvatarSource* avatars, QWidget* parent = nullptr);

    void setProfile(const QString& name, std::optional<UserID> userID);
    QString profileName() const { return m_name; }
    // The name as drawn left of the avatar, cut only when it is wider than `available`.
    static QString shownName(const QFontMetrics& metrics, const QString& name, int available);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ConversationAvatarSource* m_avatars;
    QString m_name;
    std::optional<UserID> m_userID;
};

} // namespace tessarin
