#pragma once

#include "Tessarin/Design/AccessibleRowCache.h"
#include "Tessarin/Design/ShapedLineCache.h"
#include "Tessarin/Model/MomentItem.h"
#include "TessarinStorage/Social/MomentActivityNotificationRecord.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QAccessible>

#include <functional>
#include <optional>
#include <vector>

namespace tessarin {

class AppModel;
class ConversationAvatarSource;
class LocalImageThumbnailLoader;
class MomentImageCache;
class ProfileAvatarStore;

// The rows of the activity popover, painted: who liked or commented, when, the comment or a
// heart, and a small preview of the post. Rows follow the model's list as it is, unfiltered.
// Only the pictures of rows in view are waited for.
class MomentActivityList : public QWidget {
    Q_OBJECT
public:
    static constexpr int avatarSize = 36;
    static constexpr int previewSize = 40;

    struct Row {
        MomentActivityNotificationRecord record;
        QString name;
        QString time;
        bool isLike = false;
        std::optional<MomentItem> post;
        QRect rect;
        // The comment's and the post preview's lines, laid out once per width rather than on
        // every paint.
        QStringList textLines;
        QStringList previewLines;
    };

    // `avatarStore` holds the users' avatars; none: the defaults show.
    MomentActivityList(AppModel* model, LocalImageThumbnailLoader* thumbnails, ProfileAvatarStore* avatarStore,
                       QWidget* parent = nullptr);
    ~MomentActivityList() override;

    // The acting user as the popover names them: the contact's note, else the user name, else
    // the first characters of the id.
    static QString actorName(const AppModel& model, const UserID& userID);

    // Reads the model again and lays the rows out at the current width.
    void rebuild(const QDateTime& now = QDateTime::currentDateTime());
    const std::vector<Row>& rows() const { return m_rows; }
    // The row under a point, or -1.
    int rowAt(QPoint point) const;
    // What assistive technology reads for a row: who, when, and the comment or "赞了你".
    static QString accessibleName(const Row& row);
    // The accessibility interface of a row, made on first request and kept until the next rebuild.
    QAccessibleInterface* accessibleRow(int index, const std::function<QAccessibleInterface*()>& make);

    QSize sizeHint() const override;
    // Stops waiting for the pictures of rows outside the shown part; the popover calls it after
    // each scroll step.
    void keepLoadingShownPictures();

signals:
    void selected(const PostID& postID);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void relayout();
    int textWidth() const;

    QPointer<AppModel> m_model;
    ConversationAvatarSource* m_avatars;
    MomentImageCache* m_images;
    std::vector<Row> m_rows;
    int m_height = 0;
    AccessibleRowCache m_accessibleRows;
    // The rows' names, comment and post lines, shaped once for the paints: a row of a comment of
    // emoji took milliseconds a line at every paint, and a name of a thousand emoji 8 ms.
    ShapedLineCache m_shapedLines;
};

} // namespace tessarin
