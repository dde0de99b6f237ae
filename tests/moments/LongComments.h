#pragma once

#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Model/MomentItem.h"
#include "Tessarin/Moments/MomentCellLayout.h"
#include "Tessarin/Moments/MomentCellText.h"

#include <gtest/gtest.h>

#include <QList>
#include <QRect>

namespace tessarin::test {

// A friend's comments, as many as a peer likes, each as long as a comment shows; every other one
// not yet confirmed by the post's author.
inline QList<MomentCommentItem> longComments(int count)
{
    const QString text =
        QStringLiteral("一条很长的评论 with words ").repeated(shownCharacterLimit / 19 + 1).left(shownCharacterLimit);
    QList<MomentCommentItem> comments;
    for (int i = 0; i < count; ++i) {
        MomentCommentItem item;
        item.id = QString::number(i);
        item.authorName = QStringLiteral("小李");
        item.text = text;
        item.attested = i % 2 == 0;
        comments.append(item);
    }
    return comments;
}

// Each comment whose row in `drawn` meets `shown` has, in `measured`, the height its line takes
// laid out; returns how many there were.
inline int expectDrawnCommentsMeasured(const MomentCellLayout& drawn, const MomentCellLayout& measured,
                                       const QList<MomentCommentItem>& comments, const QRect& shown)
{
    int count = 0;
    for (qsizetype i = 0; i < drawn.commentRows.size(); ++i) {
        if (!drawn.commentRows[i].rect.intersects(shown))
            continue;
        ++count;
        const QRect line = measured.commentRows[i].text;
        EXPECT_EQ(line.height(), MomentCellText::commentHeight(comments[i], line.width())) << "comment " << i;
    }
    return count;
}

} // namespace tessarin::test
