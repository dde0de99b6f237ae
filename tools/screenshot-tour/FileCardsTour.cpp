/*
 * Renders attachment bubbles side by side in a grid and hands the finished frame to the shoot
 * callback, once with the light palette and once with the dark one. Each row is one sample file
 * and each column one transfer state, so a shot compares all the combinations at once. The cards
 * are built straight from made-up records, with no model or download behind them.
 */
#include "tools/screenshot-tour/FileCardsTour.h"

#include "Tessarin/Chat/Bubbles/AttachmentBubble.h"
#include "Tessarin/Design/DesignTokens.h"

#include <QGridLayout>
#include <QWidget>

namespace tessarin {

namespace {

AttachmentBubble* fileCard(std::optional<QString> name, qint64 size, AttachmentState state, bool outgoing)
{
    AttachmentBubble::Inputs inputs;
    inputs.name = std::move(name);
    inputs.size = size;
    AttachmentRecord record;
    record.blobID = BlobID::random();
    record.state = state;
    inputs.record = record;
    inputs.outgoing = outgoing;
    auto* card = new AttachmentBubble(std::move(inputs));
    // The bubble's size depends on its width, so it is asked for at the card width and then fixed,
    // which keeps the grid from stretching a card to fill its cell.
    card->setFixedSize(card->sizeForWidth(AttachmentBubble::cardWidth));
    return card;
}

void shootGrid(const TourShot& shoot, const QString& name, Appearance appearance)
{
    const std::pair<const char*, qint64> files[] = {
        {"季度报告.pdf", 248'000},        {"会议纪要.docx", 36'500},   {"预算.xlsx", 1'536},
        {"发布会.pptx", 12'800'000},      {"设计稿.zip", 2'300'000'000}, {"更新说明.md", 900},
        {"海边.heic", 3'400'000},         {"录音.m4a", 512'000},       {"演示.mov", 48'000'000},
        {"安装包.dmg", 88'000'000},
    };
    const AttachmentState states[] = {AttachmentState::pending, AttachmentState::transferring, AttachmentState::ready,
                                      AttachmentState::failed, AttachmentState::expired};
    // The frame lives on the stack and owns the layout and every card added to it, so the shot has
    // to be taken before this function returns.
    QWidget frame;
    frame.setPalette(DesignTokens::palette(appearance));
    frame.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&frame);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    int row = 0;
    for (const auto& [file, size] : files) {
        // Odd columns are outgoing: transferring and failed appear as sent files, pending, ready
        // and expired as received ones.
        for (int column = 0; column < 5; ++column)
            grid->addWidget(fileCard(QString::fromUtf8(file), size, states[column], column % 2 == 1), row, column);
        // After the loop this is 10, the free row that the two extra cards below use.
        ++row;
    }
    // A long name keeps its beginning and its extension; a message without a name says so.
    grid->addWidget(fileCard(QStringLiteral("第三季度区域销售数据汇总与下一季度预算规划以及各部门人员安排最终版.xlsx"),
                             1'048'575, AttachmentState::ready, false),
                    row, 0);
    grid->addWidget(fileCard(std::nullopt, 0, AttachmentState::pending, true), row, 1);
    frame.adjustSize();
    shoot(name, &frame);
}

} // namespace

void shootFileCardScreens(const TourShot& shoot)
{
    shootGrid(shoot, QStringLiteral("file-cards-01-light"), Appearance::light);
    shootGrid(shoot, QStringLiteral("file-cards-02-dark"), Appearance::dark);
}

} // namespace tessarin
