#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QImage>

#include <optional>

class QToolButton;

namespace tessarin {

class ConversationAvatarSource;

// The top of the feed: the cover (the user's picture, else the default grey) as one button,
// with the user's name and avatar at its bottom-trailing corner reaching 13 points into the
// space below it. A custom cover expands on a click; expanded, it offers "换封面" instead of the
// name when the user may change it. The page decides the height and the expansion.
class MomentsCoverHeader : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int spaceBelow = 26;

    MomentsCoverHeader(ConversationAvatarSource* avatars, QWidget* parent = nullptr);

    void setProfile(const QString& name, std::optional<UserID> userID);
    QString profileName() const { return m_name; }
    // A null image: no custom cover.
    void setCoverImage(const QImage& image);
    const QImage& coverImage() const { return m_cover; }
    void setCanChangeCover(bool canChange);
    bool canChangeCover() const { return m_canChangeCover; }
    void setExpanded(bool expanded);
    bool expanded() const { return m_expanded; }
    // The cover's height now (it follows the page's animation), without the space below.
    void setCoverHeight(int height);
    int coverHeight() const { return m_coverHeight; }
    QToolButton* changeCoverButton() const { return m_change; }

    // The name as drawn left of the avatar, cut only when it is wider than `available`.
    static QString shownName(const QFontMetrics& metrics, const QString& name, int available);
    // Whether this header's user may pick a cover: no profile user, or the signed-in one.
    static bool canChangeCover(const std::optional<UserID>& profileUserID, const std::optional<UserID>& signedIn);

signals:
    void changeCoverRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void refresh();

    ConversationAvatarSource* m_avatars;
    QString m_name;
    std::optional<UserID> m_userID;
    QImage m_cover;
    bool m_canChangeCover = true;
    bool m_expanded = false;
    int m_coverHeight;
    QToolButton* m_change;
};

} // namespace tessarin
