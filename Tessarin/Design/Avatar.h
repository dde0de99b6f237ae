#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace tessarin {

class ProfileAvatarStore;
class ShapedLineCache;

// The one avatar view: the user's profile picture, or a rounded square in the colour of the
// name's stable hash with the name's first character (a group glyph for groups).
class Avatar : public QWidget {
    Q_OBJECT
public:
    // `avatarStore` finds the user's picture and tells of its changes; none: the default of the
    // name shows. It outlives the view.
    Avatar(ProfileAvatarStore* avatarStore, const QString& name, double size, bool isGroup = false, std::optional<UserID> userID = std::nullopt,
           std::optional<double> corner = std::nullopt, bool announcesAvatar = false, QWidget* parent = nullptr);
    ~Avatar() override;

    void setName(const QString& name);
    void setUser(std::optional<UserID> userID);
    void setGroup(bool isGroup);

    QString name() const { return m_name; }
    // The picture is shown only when it was loaded for the current user.
    bool showsPicture() const;
    // The name's first grapheme that draws something (past leading direction controls, format
    // characters and whitespace), upper-cased; the first one when none does; empty for an empty name.
    // One longer than any character a font draws (thousands of joiners or marks) is its first code point.
    static QString initial(const QString& name);
    // Draws an avatar into `box` without a widget (painted list rows): the picture when one is
    // given, else the default of the name. `initials`, when given, keeps the initial shaped for
    // the next paints.
    static void paint(QPainter& painter, const QRectF& box, const QString& name, bool isGroup, const QImage* picture,
                      double corner, ShapedLineCache* initials = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loadImage();
    QCoro::Task<void> runLoad(quint64 generation, std::optional<UserID> user);
    void updateAccessibility();

    ProfileAvatarStore* m_avatarStore;
    QString m_name;
    double m_size;
    bool m_isGroup;
    std::optional<UserID> m_userID;
    double m_corner;
    bool m_announces;
    std::optional<QImage> m_image;
    std::optional<UserID> m_loadedUserID;
    quint64 m_loadGeneration = 0;
    bool m_loaded = false;
    std::unique_ptr<ShapedLineCache> m_initials;
};

} // namespace tessarin
