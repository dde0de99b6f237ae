#pragma once

#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tessarin {

class AppModel;
struct GroupNotice;

// A group's membership change in the timeline: one centred line of small grey text. A message
// that is not a readable notice, or no signed-in user, shows nothing and takes no room.
class GroupNoticeRow : public QWidget {
    Q_OBJECT
public:
    GroupNoticeRow(AppModel* model, MessageRecord message, QWidget* parent = nullptr);

    // The line of a notice message as the signed-in user reads it; nothing when there is none.
    static std::optional<QString> line(const AppModel* model, const MessageRecord& message);
    static std::optional<QString> line(const AppModel* model, const GroupNotice& notice);
    // A template in the interface language (the Chinese template where no translation exists).
    static QString localize(const QString& key);

    std::optional<QString> line() const { return m_line; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<AppModel> m_model;
    MessageRecord m_message;
    std::optional<QString> m_line;
};

} // namespace tessarin
