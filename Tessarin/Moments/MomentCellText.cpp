#include "Tessarin/Moments/MomentCellText.h"

#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/MomentItem.h"

#include <QCoreApplication>

namespace tessarin::MomentCellText {

QFont nameFont() { return Typography::font(Typography::Style::headline, QFont::DemiBold); }
QFont bodyFont() { return Typography::font(Typography::Style::body); }
QFont captionFont() { return Typography::font(Typography::Style::caption); }
QFont smallFont() { return Typography::font(Typography::Style::caption2); }

QString likes(const MomentItem& item)
{
    return item.likes.join(QStringLiteral("，"));
}

QString comment(const MomentCommentItem& comment)
{
    if (!comment.replyToName)
        return QStringLiteral("%1：%2").arg(comment.authorName, comment.text);
    return QStringLiteral("%1 %2 %3：%4")
        .arg(comment.authorName, QCoreApplication::translate("tessarin::MomentCell", "回复"), *comment.replyToName,
             comment.text);
}

} // namespace tessarin::MomentCellText
