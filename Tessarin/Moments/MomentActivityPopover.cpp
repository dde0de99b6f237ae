/*
 * Frames the activity list with a title and a scroll area, and swaps in a notice when there is
 * nothing to list. Model signals lead to refresh, which picks the notice or the list and rebuilds
 * the rows. A chosen row goes out through the callback given at construction, and showing the
 * popover marks the activity as read.
 */
#include "Tessarin/Moments/MomentActivityPopover.h"

#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/MomentActivityList.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tessarin {
namespace {

// The pointer is taken by value, so it lives in the coroutine's own frame: the marking does not
// depend on the popover, which may be gone before it ends.
QCoro::Task<void> markAllRead(QPointer<AppModel> model)
{
    if (!model)
        co_return;
    QCoro::Task<void> marking = model->moments().markAllMomentActivityRead();
    co_await std::move(marking);
}

} // namespace

MomentActivityPopover::MomentActivityPopover(AppModel* model, LocalImageThumbnailLoader* thumbnails,
                                             ProfileAvatarStore* avatarStore, std::function<void(PostID)> onSelect,
                                             QWidget* parent)
    : QFrame(parent), m_model(model), m_onSelect(std::move(onSelect))
{
    setFixedSize(popoverWidth, popoverHeight);
    // Its edge, as the other popovers have: without it the popover is white on the white feed.
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QLabel(tr("全部互动消息"), this);
    title->setFont(Typography::systemFont(15, QFont::Medium));
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(46);
    column->addWidget(title);
    column->addWidget(separatorLine());

    m_empty = new QLabel(tr("暂无互动消息"), this);
    m_empty->setFont(Typography::systemFont(13));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_empty, 1);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the viewport's width, so its texts wrap to it, and its minimum height, set by
    // its layout, is what makes the area scroll.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setBackgroundRole(QPalette::Base);
    m_list = new MomentActivityList(model, thumbnails, avatarStore);
    // The scroll area takes ownership of the list, which was made without a parent.
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll, 1);
    // Connected after the area's own scrolling, so the list has moved when it looks.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_list, &MomentActivityList::keepLoadingShownPictures);
    connect(m_list, &MomentActivityList::selected, this, [this](const PostID& postID) {
        if (m_onSelect)
            m_onSelect(postID);
    });

    if (model) {
        MomentsModel& moments = model->moments();
        connect(&moments, &MomentsModel::momentActivityItemsChanged, this, &MomentActivityPopover::refresh);
        // Rows hold copies of posts and names, so changed posts and contacts need a rebuild as
        // much as new activity does.
        connect(&moments, &MomentsModel::momentItemsChanged, this, &MomentActivityPopover::refresh);
        connect(model, &AppModel::contactsChanged, this, &MomentActivityPopover::refresh);
    }
    // The signals report later changes only, so the first fill is done here, once the notice, the
    // scroll area and the list exist. Without a model it shows the notice.
    refresh();
}

bool MomentActivityPopover::showsEmptyNotice() const
{
    return !m_model || m_model->moments().momentActivityItems().empty();
}

void MomentActivityPopover::refresh()
{
    const bool empty = showsEmptyNotice();
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
    // Rebuilt even when empty, so that rows of the previous state do not stay behind the notice.
    m_list->rebuild();
}

void MomentActivityPopover::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Spontaneous show events come from the window system, such as when a minimized window is
    // restored; only a show by the application counts as opening the popover.
    if (!event->spontaneous())
        markAllRead(m_model);
}

} // namespace tessarin
