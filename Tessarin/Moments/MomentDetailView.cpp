#include "Tessarin/Moments/MomentDetailView.h"

#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/MomentModelActions.h"
#include "Tessarin/Moments/MomentsFeedList.h"
#include "Tessarin/Shell/HoverScrollView.h"
#include "Tessarin/Shell/Spinner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tessarin {

MomentDetailView::MomentDetailView(AppModel* model, QString postID, bool allowsOwnerDeletion, QWidget* parent)
    : QDialog(parent), m_model(model), m_postID(std::move(postID))
{
    setWindowTitle(tr("动态详情"));
    resize(560, 640);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    auto* close = new QPushButton(tr("关闭"), this);
    close->setFlat(true);
    close->setMinimumSize(50, 28);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    header->addStretch(1);
    auto* title = new QLabel(tr("动态详情"), this);
    title->setFont(Typography::font(Typography::Style::headline, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    // An empty box as wide as the close button keeps the title centred.
    header->addSpacing(50);
    column->addLayout(header);
    column->addWidget(separatorLine());

    m_stack = new QStackedWidget(this);
    m_scroll = new HoverScrollView(m_stack, tr("动态详情滚动条"));
    m_list = new MomentsFeedList(model, &m_interaction);
    m_scroll->setWidget(m_list);
    m_scroll->setOnUserScroll([this](bool) {
        m_interaction.close();
        m_list->interactionChanged();
    });
    m_stack->addWidget(m_scroll);

    m_loading = new QWidget(m_stack);
    auto* loading = new QHBoxLayout(m_loading);
    loading->addStretch();
    loading->addWidget(new Spinner(16, m_loading));
    loading->addWidget(new QLabel(tr("正在加载动态…"), m_loading));
    loading->addStretch();
    m_stack->addWidget(m_loading);

    m_unavailable = new QWidget(m_stack);
    auto* unavailable = new QVBoxLayout(m_unavailable);
    unavailable->addStretch();
    m_unavailableTitle = new QLabel(m_unavailable);
    m_unavailableTitle->setFont(Typography::font(Typography::Style::title3, QFont::DemiBold));
    m_unavailableTitle->setAlignment(Qt::AlignCenter);
    unavailable->addWidget(m_unavailableTitle);
    m_unavailableMessage = new QLabel(m_unavailable);
    m_unavailableMessage->setForegroundRole(QPalette::PlaceholderText);
    m_unavailableMessage->setAlignment(Qt::AlignCenter);
    m_unavailableMessage->setWordWrap(true);
    unavailable->addWidget(m_unavailableMessage);
    unavailable->addStretch();
    m_stack->addWidget(m_unavailable);
    column->addWidget(m_stack, 1);

    MomentCellActions actions = momentModelActions(model);
    actions.onDelete = [this](QString id) { return runDelete(id); };
    m_list->setActions(actions, {});
    m_list->setAllowsOwnerDeletion(allowsOwnerDeletion);

    if (model) {
        MomentsModel& moments = model->moments();
        connect(&moments, &MomentsModel::momentItemsChanged, this, [this] {
            reloadCachedItem();
            refreshContent();
        });
        connect(&moments, &MomentsModel::momentsLoadingChanged, this, &MomentDetailView::refreshContent);
    }
    reloadCachedItem();
    refreshContent();
}

MomentDetailView::~MomentDetailView() = default;

std::optional<MomentItem> MomentDetailView::resolvedItem() const
{
    if (m_model)
        for (const MomentItem& item : m_model->moments().momentItems())
            if (item.id == m_postID)
                return item;
    return m_cachedItem;
}

QString MomentDetailView::shownState() const
{
    if (m_deletedPostID == m_postID)
        return QStringLiteral("deleted");
    if (resolvedItem())
        return QStringLiteral("post");
    if (m_loadingCachedItem || (m_model && m_model->moments().momentsLoading()))
        return QStringLiteral("loading");
    return QStringLiteral("unavailable");
}

void MomentDetailView::refreshContent()
{
    const QString state = shownState();
    if (state == QLatin1String("post")) {
        m_list->setItems({*resolvedItem()});
        m_stack->setCurrentWidget(m_scroll);
        return;
    }
    m_list->setItems({});
    if (state == QLatin1String("loading")) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    const bool deleted = state == QLatin1String("deleted");
    m_unavailableTitle->setText(deleted ? tr("这条动态已删除") : tr("动态不存在或暂不可用"));
    m_unavailableMessage->setText(deleted ? tr("这条动态已从朋友圈中移除。")
                                          : tr("这条动态可能已删除，或尚未同步到此电脑。"));
    m_stack->setCurrentWidget(m_unavailable);
}

void MomentDetailView::reloadCachedItem()
{
    // The feed's copy is used while the feed holds the post; otherwise the store's.
    const quint64 request = ++m_request;
    if (!m_model)
        return;
    for (const MomentItem& item : m_model->moments().momentItems())
        if (item.id == m_postID) {
            m_loadingCachedItem = false;
            return;
        }
    runReload(request);
}

QCoro::Task<void> MomentDetailView::runReload(quint64 request)
{
    QPointer<MomentDetailView> self(this);
    QPointer<AppModel> model = m_model;
    std::optional<MomentItem> item;
    try {
        QCoro::Task<std::optional<MomentItem>> loading = model->moments().loadMomentDetail(m_postID);
        item = co_await std::move(loading);
    } catch (const std::exception&) {
        // A failed read shows like a post that is not stored.
    }
    if (!self || self->m_request != request)
        co_return;
    self->m_cachedItem = item;
    self->m_loadingCachedItem = false;
    self->refreshContent();
}

QCoro::Task<bool> MomentDetailView::runDelete(QString postID)
{
    QPointer<MomentDetailView> self(this);
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return false;
    QCoro::Task<bool> deleting = model->moments().deleteMomentPost(postID);
    const bool deleted = co_await std::move(deleting);
    if (deleted && self) {
        self->m_deletedPostID = postID;
        self->refreshContent();
    }
    co_return deleted;
}

void MomentDetailView::hideEvent(QHideEvent* event)
{
    m_interaction.close();
    m_list->interactionChanged();
    QDialog::hideEvent(event);
}

} // namespace tessarin
