/*
 * Shows one conversation's messages as a list that can be searched, filtered and read page by
 * page. A changed query, category or day ends in load(true), which raises m_generation; runLoad
 * then reads a page through m_source and drops it if the generation has moved on meanwhile. The
 * members hold the state, and render brings the widgets in line with it after each change.
 * renderRows keeps the rows that still match m_results, and layOutShownRows lays out only the
 * texts in view. The constructor reads nothing, so start has to be called for the first page.
 */
#include "Tessarin/Chat/History/ChatHistoryWindow.h"

#include "Tessarin/Chat/History/ChatHistoryRow.h"
#include "Tessarin/Chat/History/ChatHistoryTitleDragRegion.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/ElidedLineLabel.h"
#include "Tessarin/Design/HoverScrollView.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/SettledLayouts.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinCore/Text/IsolatedText.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Session/SessionClock.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {

namespace {

// Reads one page off the main thread. A model that is gone before the read starts gives an empty
// page, not an error.
QCoro::Task<std::vector<MessageRecord>> storePage(QPointer<AppModel> model, ChatHistoryPageRequest request)
{
    if (!model)
        co_return std::vector<MessageRecord>{};
    ChatStore* store = &model->store();
    auto reading = offMainThread([store, request] {
        return store->fetchHistoryPage(request.conversationID, request.query, request.category, request.from,
                                       request.to, request.before, request.limit);
    });
    co_return co_await std::move(reading);
}

// The clock is a local of the coroutine, so it lives until the sleep is over. The sleep's result
// is dropped, because runLoad checks for itself after the wait whether it is still wanted.
QCoro::Task<void> monotonicWait(std::chrono::milliseconds duration, std::stop_token stop)
{
    SystemClock clock;
    QCoro::Task<bool> waiting = clock.sleep(duration, std::move(stop));
    co_await std::move(waiting);
}

QPushButton* linkButton(const QString& title, int size)
{
    auto* button = new QPushButton(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Typography::systemFont(size));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // In the shade of the appearance the window is drawn in, also after a switch.
    setTokenColor(button, QPalette::ButtonText, DesignTokens::linkText());
    return button;
}

} // namespace

// Needs a live model for the title and the signal connections. Afterwards the model is reached
// through QPointers, as reads can be asked for later.
ChatHistoryWindow::ChatHistoryWindow(AppModel* model, ProfileAvatarStore* avatarStore, ConversationID conversationID,
                                     Locate onLocate, QWidget* parent)
    : QWidget(parent), m_model(model), m_avatarStore(avatarStore), m_conversationID(conversationID), m_onLocate(std::move(onLocate))
{
    QPointer<AppModel> guarded(model);
    m_source = [guarded](ChatHistoryPageRequest request) { return storePage(guarded, std::move(request)); };
    // The stop token ties the pending waits to this window: the destructor requests the stop
    // through m_waits.
    m_wait = [stop = m_waits.get_token()](std::chrono::milliseconds duration) { return monotonicWait(duration, stop); };
    setLocale(QLocale(QStringLiteral("zh_CN")));
    setAutoFillBackground(true);
    setWindowTokenColor(this, DesignTokens::subtleSurface());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* band = new ChatHistoryTitleDragRegion;
    band->setObjectName(QStringLiteral("historyTitleBand"));
    band->setFixedHeight(40);
    auto* bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(80, 0, 80, 0);
    auto* title = new ElidedLineLabel(tr("与“%1”的聊天记录").arg(isolated(labelPreview(model->conversationTitle(conversationID)))),
                                      Typography::systemFont(15, QFont::DemiBold), DesignTokens::primaryLabel());
    title->setObjectName(QStringLiteral("historyTitle"));
    title->setAlignment(Qt::AlignCenter);
    // Without this the label would take the mouse press, and dragging on the title text would not
    // move the window.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    bandRow->addWidget(title);
    column->addWidget(band);
    column->addWidget(buildHeader());
    column->addWidget(separatorLine());

    m_banner = new QWidget;
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(14, 14, 14, 14);
    m_bannerText = plainLabel(QString(), Typography::font(Typography::Style::callout),
                              DesignTokens::systemRed());
    m_bannerText->setObjectName(QStringLiteral("historyError"));
    m_bannerText->setWordWrap(true);
    bannerRow->addWidget(m_bannerText, 1, Qt::AlignTop);
    m_retry = new QPushButton(tr("重试"));
    m_retry->setObjectName(QStringLiteral("historyRetry"));
    connect(m_retry, &QPushButton::clicked, this, &ChatHistoryWindow::retry);
    bannerRow->addWidget(m_retry, 0, Qt::AlignTop);
    column->addWidget(m_banner);

    auto* scroll = new HoverScrollView(nullptr, tr("聊天记录滚动条"));
    m_scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    m_list = list;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_footerText = plainLabel(QString(), Typography::systemFont(13), DesignTokens::secondaryLabel());
    m_footerText->setObjectName(QStringLiteral("historyFooter"));
    m_footerText->setAlignment(Qt::AlignCenter);
    m_footerText->setContentsMargins(48, 48, 48, 48);
    // The order in m_rows matters: pages are inserted before the footer, followed by the button
    // for more and a stretch that keeps a short list at the top.
    m_rows->addWidget(m_footerText);
    m_moreButton = linkButton(tr("加载更多"), 13);
    m_moreButton->setObjectName(QStringLiteral("historyMore"));
    m_moreButton->setContentsMargins(20, 20, 20, 20);
    connect(m_moreButton, &QPushButton::clicked, this, &ChatHistoryWindow::loadMore);
    m_rows->addWidget(m_moreButton);
    m_rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    // The list is resized with the viewport and whenever its rows change height; eventFilter picks
    // up both to lay out rows newly in view.
    list->installEventFilter(this);
    // Scrolling alone does not resize the list, so rows that come into view this way need their
    // own trigger.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatHistoryWindow::layOutShownRows);
    // Rows of a cleared history are not shown any longer.
    connect(model, &AppModel::conversationHistoryCleared, this, [this](const ConversationID& cleared) {
        if (cleared == m_conversationID)
            load(true);
    });
    // A recall concerns a single message, so it takes out one row instead of reading the history
    // again.
    connect(model, &AppModel::messageRecalled, this, [this](const MessageID& recalled, const ConversationID& in) {
        if (in == m_conversationID)
            dropRecalled(recalled);
    });
    // Has to come last, since render touches the header, the banner and the list without checking
    // that they exist.
    render();
}

// Creates the search field, clear button, chips, date button and reset button that render and
// setQuery use unchecked, so it must run before the first render.
QWidget* ChatHistoryWindow::buildHeader()
{
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(17);

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("historySearchBox"));
    box->setFixedHeight(42);
    box->setStyleSheet(QStringLiteral("#historySearchBox { border: 1px solid rgba(128,128,128,0.25); border-radius: 7px; }"));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(12, 0, 12, 0);
    boxRow->setSpacing(9);
    auto* icon = new AppIconView(AppIcon::search, AppIconVariant::outline, 17);
    icon->setColor(DesignTokens::secondaryLabel());
    boxRow->addWidget(icon);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("historySearch"));
    m_search->setPlaceholderText(tr("搜索"));
    m_search->setAccessibleName(tr("搜索此会话的聊天记录"));
    m_search->setFrame(false);
    m_search->setFont(Typography::systemFont(16));
    // textEdited fires only for the user's own edits, so the setText in setQuery does not call
    // back into setQuery.
    connect(m_search, &QLineEdit::textEdited, this, &ChatHistoryWindow::setQuery);
    boxRow->addWidget(m_search, 1);
    m_clear = new QPushButton;
    m_clear->setObjectName(QStringLiteral("historyClear"));
    m_clear->setFlat(true);
    m_clear->setAccessibleName(tr("清除搜索"));
    m_clear->setFixedSize(19, 19);
    auto* clearIcon = new AppIconView(AppIcon::closeCircle, AppIconVariant::filled, 15, m_clear);
    clearIcon->setColor(DesignTokens::secondaryLabel());
    // The icon lies on top of the button and would otherwise catch the clicks meant for it.
    clearIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    clearIcon->move(2, 2);
    connect(m_clear, &QPushButton::clicked, this, [this] { setQuery(QString()); });
    boxRow->addWidget(m_clear);
    column->addWidget(box);

    auto* filters = new QHBoxLayout;
    filters->setSpacing(22);
    // The order is tied to render, which compares chip i with entry i + 1 of
    // allChatHistoryCategories: files, media and links have to be entries 1, 2 and 3 there.
    const std::pair<QString, ChatHistoryCategory> chips[] = {{tr("文件"), ChatHistoryCategory::files},
                                                             {tr("图片与视频"), ChatHistoryCategory::media},
                                                             {tr("链接"), ChatHistoryCategory::links}};
    for (const auto& [title, category] : chips) {
        auto* chip = linkButton(title, 15);
        chip->setObjectName(QStringLiteral("historyChip-") + chatHistoryCategoryText(category));
        // A checkable button flips itself when clicked; the render that follows tapCategory sets
        // it again from m_category, which is what counts.
        chip->setCheckable(true);
        connect(chip, &QPushButton::clicked, this, [this, category = category] { tapCategory(category); });
        filters->addWidget(chip);
        m_chips.append(chip);
    }
    m_dateButton = linkButton(tr("日期"), 15);
    m_dateButton->setObjectName(QStringLiteral("historyDate"));
    connect(m_dateButton, &QPushButton::clicked, this, [this] { openDatePopover(m_dateButton); });
    filters->addWidget(m_dateButton);
    filters->addStretch(1);
    m_allButton = linkButton(tr("全部"), 13);
    m_allButton->setObjectName(QStringLiteral("historyAll"));
    connect(m_allButton, &QPushButton::clicked, this, &ChatHistoryWindow::showAll);
    filters->addWidget(m_allButton);
    column->addLayout(filters);
    return header;
}

// Opens a calendar below the anchor. As a popup it closes on a click outside, which leaves the
// chosen day as it was, and closing also deletes it.
void ChatHistoryWindow::openDatePopover(QPushButton* anchor)
{
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("historyDatePopover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFixedWidth(280);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    auto* calendar = new QCalendarWidget;
    calendar->setLocale(QLocale(QStringLiteral("zh_CN")));
    calendar->setAccessibleName(tr("日期"));
    // Without a chosen day the calendar opens on today as counted in m_zone, the zone dayBounds
    // uses, which can be a different date from the machine's own.
    calendar->setSelectedDate(m_selectedDay.value_or(QDateTime::currentDateTime().toTimeZone(m_zone).date()));
    column->addWidget(calendar);
    auto* buttons = new QHBoxLayout;
    auto* allDays = new QPushButton(tr("所有日期"));
    auto* confirm = new QPushButton(tr("确定"));
    confirm->setDefault(true);
    buttons->addWidget(allDays);
    buttons->addStretch(1);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // The popover is the context of both connections, so they end with it. An empty day lifts the
    // date filter.
    connect(allDays, &QPushButton::clicked, popover, [this, popover] {
        popover->close();
        chooseDay(std::nullopt);
    });
    connect(confirm, &QPushButton::clicked, popover, [this, popover, calendar] {
        // The day is read before close, which gives the popover and its calendar up for deletion.
        const QDate day = calendar->selectedDate();
        popover->close();
        chooseDay(day);
    });
    popover->adjustSize();
    popover->move(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
    popover->show();
}

// Cuts short the waits of searches that have not begun reading, instead of leaving them to run out
// their time.
ChatHistoryWindow::~ChatHistoryWindow()
{
    m_waits.request_stop();
}

// Call once the window is set up: puts the cursor in the search field and reads the first page.
void ChatHistoryWindow::start()
{
    m_search->setFocus();
    load(true);
}

// Joins query, category and day into one string that changes when one of them does. The day is
// given as the second it starts at in m_zone, or -1 without one. 17 digits print 1700000000 in
// full, where the default precision would give 1.7e+09.
QString ChatHistoryWindow::reloadKey() const
{
    const double seconds = m_selectedDay ? double(m_selectedDay->startOfDay(m_zone).toSecsSinceEpoch()) : -1.0;
    return m_query + QLatin1Char('|') + chatHistoryCategoryText(m_category) + QLatin1Char('|') +
           QString::number(seconds, 'g', 17);
}

void ChatHistoryWindow::setQuery(const QString& query)
{
    // An unchanged query must not start over, as that would throw away the pages already read.
    if (query == m_query)
        return;
    m_query = query;
    // The field differs only when the query did not come from typing, as with the clear button.
    // Setting equal text would move the cursor to the end in the middle of an edit.
    if (m_search->text() != query)
        m_search->setText(query);
    load(true);
}

void ChatHistoryWindow::tapCategory(ChatHistoryCategory category)
{
    // Tapping the selected category again lifts the filter: files, then files once more, gives
    // all.
    m_category = m_category == category ? ChatHistoryCategory::all : category;
    load(true);
}

void ChatHistoryWindow::chooseDay(std::optional<QDate> day)
{
    // Confirming the day already chosen keeps the rows and the scroll position; only the widgets
    // are brought up to date.
    if (day == m_selectedDay)
        return render();
    m_selectedDay = day;
    load(true);
}

// Lifts category and day but keeps the search text. With neither set there is nothing to read
// again.
void ChatHistoryWindow::showAll()
{
    if (m_category == ChatHistoryCategory::all && !m_selectedDay)
        return;
    m_category = ChatHistoryCategory::all;
    m_selectedDay.reset();
    load(true);
}

void ChatHistoryWindow::loadMore()
{
    load(false);
}

// Starts from the first page even if a later one failed, since load(true) drops the rows read so
// far.
void ChatHistoryWindow::retry()
{
    load(true);
}

// The chosen day from its start to the start of the next calendar day (23 or 25 hours across a
// daylight-saving change).
std::optional<std::pair<qint64, qint64>> ChatHistoryWindow::dayBounds() const
{
    if (!m_selectedDay)
        return std::nullopt;
    // In UTC, 2 January 1970 gives 86400000 and 172800000. Taking the start of the next date, not
    // adding 24 hours, is what makes a 23-hour day come out as 82800000 milliseconds long.
    return std::pair{m_selectedDay->startOfDay(m_zone).toMSecsSinceEpoch(),
                     m_selectedDay->addDays(1).startOfDay(m_zone).toMSecsSinceEpoch()};
}

// Reads the first page when reset is true, else the next one. A request for more is ignored while
// a read is running, or the same page could be appended twice; a reset always goes ahead and makes
// the running read outdated.
void ChatHistoryWindow::load(bool reset)
{
    if (!reset && m_loading)
        return;
    if (reset) {
        ++m_generation;
        m_results.clear();
        // The recalled IDs filter the pages of one listing; a new listing collects its own.
        m_recalled.clear();
        m_hasMore = false;
    }
    ChatHistoryPageRequest request{m_conversationID, m_query, m_category, std::nullopt, std::nullopt, std::nullopt,
                                   pageSize};
    if (const auto bounds = dayBounds()) {
        request.from = bounds->first;
        request.to = bounds->second;
    }
    // Continues from the last listed message, not from a count, so rows removed by a recall do not
    // shift the next page. If recalls have emptied the list, there is no cursor and reading starts
    // at the front.
    if (!reset && !m_results.empty())
        request.before = ChatHistoryCursor::of(m_results.back());
    // Set before render, so that the footer says a search is running and the button for more is
    // hidden.
    m_loading = true;
    m_error.reset();
    render();
    // The wait applies to a reset with a search text, also one caused by a chip or the date; an
    // emptied search, or a further page, is read at once.
    runLoad(this, m_generation, reset, std::move(request), reset && !m_query.isEmpty());
}

// Goes through self because the window can be destroyed during an await. After each await both the
// window and the generation are checked before a member is touched.
QCoro::Task<void> ChatHistoryWindow::runLoad(QPointer<ChatHistoryWindow> self, quint64 generation, bool reset,
                                             ChatHistoryPageRequest request, bool waitFirst)
{
    // Copied into the coroutine, so the callables stay alive while they are awaited even if the
    // window and its members go.
    const PageSource source = self->m_source;
    const Wait wait = self->m_wait;
    try {
        // A burst of keystrokes: every run but the last is superseded while it waits.
        if (waitFirst) {
            co_await wait(searchWait);
            if (!self || self->m_generation != generation)
                co_return;
        }
        std::vector<MessageRecord> page = co_await source(request);
        if (!self || self->m_generation != generation)
            co_return;
        // A full page means there may be more. This is counted before recalled messages are taken
        // out: a full page that loses one row must not end the paging. If the history ends exactly
        // with a full page, the next read comes back empty and the button goes.
        self->m_hasMore = page.size() == size_t(pageSize);
        // A message may be recalled while the page holding it is being read, too late for
        // dropRecalled to find a row.
        std::erase_if(page, [&](const MessageRecord& record) { return self->m_recalled.contains(record.msgID); });
        if (reset)
            self->m_results = std::move(page);
        else
            self->m_results.insert(self->m_results.end(), page.begin(), page.end());
        // Only the current run gets here. An outdated one has returned above without clearing the
        // flag, which by then belongs to the newer read.
        self->m_loading = false;
        self->render();
    } catch (const std::exception& error) {
        // The failure of an outdated read is dropped like its page would be, so it cannot put an
        // error over newer results.
        if (!self || self->m_generation != generation)
            co_return;
        self->m_error = tr("聊天记录读取失败：") + QString::fromUtf8(error.what());
        self->m_loading = false;
        self->render();
    }
}

// One message is located at a time; clicks on other rows are ignored until runLocate clears
// m_locating. The render in between shows the spinner on the row.
void ChatHistoryWindow::locate(const MessageRecord& record)
{
    if (m_locating)
        return;
    m_locating = record.msgID;
    render();
    runLocate(this, m_onLocate, record);
}

// Takes the record and the callback by value, as the row that asked can be replaced while the
// callback is awaited.
QCoro::Task<void> ChatHistoryWindow::runLocate(QPointer<ChatHistoryWindow> self, Locate onLocate,
                                               MessageRecord record)
{
    bool found = false;
    // Without a callback the message counts as not found, and the banner says so.
    if (onLocate)
        found = co_await onLocate(record);
    if (!self)
        co_return;
    // Cleared whether or not the message was found, so the spinner goes and other rows can be
    // located again.
    self->m_locating.reset();
    if (!found)
        self->m_error = tr("无法定位这条消息，记录可能已被删除");
    self->render();
}

void ChatHistoryWindow::dropRecalled(const MessageID& messageID)
{
    // Noted before the list is searched: a message not listed yet may be in a page that is still
    // being read, and runLoad filters against this set.
    m_recalled.insert(messageID);
    const auto listed = std::find_if(m_results.begin(), m_results.end(),
                                     [&](const MessageRecord& record) { return record.msgID == messageID; });
    if (listed == m_results.end())
        return;
    // Only its row goes: the rows around it, and where the list is scrolled to, stay.
    for (ChatHistoryRow* row : rows()) {
        // The row must leave the layout at once, because rows() reads the layout and deleteLater
        // acts only later. With B gone from rows and results, A, C matches A, C and renderRows
        // keeps both; with B still in the layout, three rows against two results would rebuild the
        // whole list.
        if (row->message().msgID == messageID) {
            row->parentWidget()->layout()->removeWidget(row);
            row->hide();
            row->deleteLater();
        }
    }
    m_results.erase(listed);
    render();
}

// A running read takes precedence over the empty texts. After an error the footer stays blank, as
// an empty list would wrongly suggest that there are no messages.
QString ChatHistoryWindow::footerText() const
{
    if (m_loading)
        return tr("正在查找…");
    if (m_results.empty() && !m_error) {
        const bool filtered = !m_query.isEmpty() || m_category != ChatHistoryCategory::all || m_selectedDay;
        return filtered ? tr("没有找到相关记录") : tr("暂无聊天记录");
    }
    return {};
}

// Pages are told from the footer and the button by their object name, which renderRows sets and
// which has to stay the same in both places. The stretch has no widget, hence the null check.
QList<QWidget*> ChatHistoryWindow::pages() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* widget = m_rows->itemAt(i)->widget();
        if (widget && widget->objectName() == QLatin1String("historyPage"))
            out.append(widget);
    }
    return out;
}

// Returns the rows from top to bottom across all pages, the order of m_results that renderRows
// relies on when comparing the two.
QList<ChatHistoryRow*> ChatHistoryWindow::rows() const
{
    QList<ChatHistoryRow*> out;
    for (const QWidget* page : pages()) {
        const QLayout* column = page->layout();
        for (int i = 0; i < column->count(); ++i) {
            if (auto* row = qobject_cast<ChatHistoryRow*>(column->itemAt(i)->widget()))
                out.append(row);
        }
    }
    return out;
}

// Derives every widget's state from the members, so it can be called after any change and repeated
// without effect.
void ChatHistoryWindow::render()
{
    m_clear->setVisible(!m_query.isEmpty());
    for (int i = 0; i < m_chips.size(); ++i) {
        // The array's first entry has no chip, hence the offset: chip 0 is compared with entry 1.
        const bool selected = m_category == allChatHistoryCategories[size_t(i + 1)];
        m_chips[i]->setChecked(selected);
        QFont font = m_chips[i]->font();
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        font.setUnderline(selected);
        m_chips[i]->setFont(font);
    }
    QFont dateFont = m_dateButton->font();
    dateFont.setWeight(m_selectedDay ? QFont::DemiBold : QFont::Normal);
    m_dateButton->setFont(dateFont);
    //: A QLocale date format: month and day of the chosen day.
    m_dateButton->setText(m_selectedDay ? QLocale().toString(*m_selectedDay, tr("M月d日")) : tr("日期"));
    m_allButton->setVisible(m_category != ChatHistoryCategory::all || m_selectedDay);
    m_banner->setVisible(m_error.has_value());
    m_bannerText->setText(m_error.value_or(QString()));
    // The banner can show up during a read, when locating a message fails, and a retry then would
    // only restart that read.
    m_retry->setEnabled(!m_loading);
    renderRows();
    const QString footer = footerText();
    m_footerText->setText(footer);
    m_footerText->setVisible(!footer.isEmpty());
    m_moreButton->setVisible(!m_loading && m_hasMore);
}

// Rows already shown stay; new pages are appended, a new first page replaces them all. Each page
// is a column of its own: the rows of a new page, or a picture that arrives in one, are laid out
// without laying out again the hundreds of rows read before.
void ChatHistoryWindow::renderRows()
{
    QList<ChatHistoryRow*> shown = rows();
    // The size is compared first because std::equal takes as many records from m_results as there
    // are rows. With rows A, B and results A, B, C, D the rows stay and C, D get a page; after a
    // reset the results are empty, so all pages go.
    const bool prefixStill = size_t(shown.size()) <= m_results.size() &&
                             std::equal(shown.cbegin(), shown.cend(), m_results.cbegin(),
                                        [](const ChatHistoryRow* row, const MessageRecord& record) {
                                            return row->message().msgID == record.msgID;
                                        });
    if (!prefixStill) {
        for (QWidget* page : pages()) {
            // Taken out of the layout and hidden now, since deleteLater leaves the widgets in
            // place until a later turn of the event loop.
            m_rows->removeWidget(page);
            page->hide();
            page->deleteLater();
        }
        shown.clear();
    }
    // Whatever one call adds becomes one page, and nothing is created when the rows already cover
    // the results.
    if (size_t(shown.size()) < m_results.size()) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("historyPage"));
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (size_t i = size_t(shown.size()); i < m_results.size(); ++i) {
            // The row's callback keeps its own copy, as entries of m_results move or vanish with
            // later loads and recalls.
            const MessageRecord record = m_results[i];
            auto* row = new ChatHistoryRow(m_model, m_avatarStore, record, false, [this, record] { locate(record); });
            column->addWidget(row);
            // Asked of each row, but a message that is not an image ends the lookup right away.
            row->loadThumbnail();
            shown.append(row);
        }
        // The footer's index is looked up each time, as it grows by one with every page inserted.
        m_rows->insertWidget(m_rows->indexOf(m_footerText), page);
        // Shown now, not on a later turn of the event loop, so that its rows in view are laid
        // out before the window is drawn.
        page->show();
    }
    // Goes over old and new rows alike, because locating starts and ends without any row being
    // added. An empty m_locating equals no ID, which turns every spinner off.
    for (ChatHistoryRow* row : std::as_const(shown))
        row->setLocating(m_locating == row->message().msgID);
    layOutShownRows();
}

bool ChatHistoryWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The list's width or height changed: rows came into view or have a new width.
    if (watched == m_list && event->type() == QEvent::Resize)
        layOutShownRows();
    // The event is only observed; passing on the base result lets the list handle its own resize.
    return QWidget::eventFilter(watched, event);
}

// Collects the rows that overlap the viewport, measured in the list's coordinates. With the bar at
// 100 and a viewport 400 high, the range is 100 to 500: a row at 60 that is 50 high ends at 110
// and counts, one starting at 500 does not.
QList<ChatHistoryRow*> ChatHistoryWindow::shownRows() const
{
    const int top = m_scroll->verticalScrollBar()->value();
    const int bottom = top + m_scroll->viewport()->height();
    QList<ChatHistoryRow*> out;
    for (const QWidget* page : pages()) {
        // Whole pages out of view are skipped without looking at their rows, which keeps scrolling
        // through a long history cheap.
        if (page->isHidden() || page->geometry().bottom() < top || page->y() >= bottom)
            continue;
        const QLayout* column = page->layout();
        for (int i = 0; i < column->count(); ++i) {
            auto* row = qobject_cast<ChatHistoryRow*>(column->itemAt(i)->widget());
            if (!row)
                continue;
            const int y = page->y() + row->y();
            // Rows run downwards within a page, so none after this one can be in view.
            if (y >= bottom)
                break;
            if (y + row->height() > top)
                out.append(row);
        }
    }
    return out;
}

void ChatHistoryWindow::layOutShownRows()
{
    // The flag stops recursion: moving the scroll bar below, or a list resized by the new heights,
    // calls this method again. A window not on screen has no rows in view worth laying out.
    if (m_layingOutRows || !isVisible())
        return;
    m_layingOutRows = true;
    // Must precede shownRows, whose row positions are right only once pending layouts have been
    // carried out.
    settlePostedLayouts();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // A row taller or shorter than estimated moves the ones below it into or out of view; each
    // round lays out at least one more row, and the bound is for a scroll bar that comes and goes.
    constexpr int rounds = 32;
    for (int round = 0; round < rounds; ++round) {
        const QList<ChatHistoryRow*> shown = shownRows();
        if (shown.isEmpty())
            break;
        // What is looked at stays put: the first row in view already laid out, else the first.
        const auto laidOut = std::find_if(shown.cbegin(), shown.cend(),
                                          [](const ChatHistoryRow* row) { return row->isTextLaidOut(); });
        const ChatHistoryRow* anchor = laidOut != shown.cend() ? *laidOut : shown.front();
        // The anchor's distance from the top of the viewport, restored after the heights change.
        // At 500 in the list with the bar at 450 it is 50; if rows above grow by 30, the anchor is
        // at 530 and the bar goes to 480, so it appears not to move.
        const int anchorTop = anchor->mapTo(m_list, QPoint()).y() - bar->value();
        bool moved = false;
        // The call stands before the ||, so every row is laid out; the other way round, the first
        // change of height would skip the remaining rows.
        for (ChatHistoryRow* row : shown)
            moved = row->layOutText() || moved;
        // No height changed, so no row has moved into view and the layout is settled.
        if (!moved)
            break;
        settlePostedLayouts();
        bar->setValue(anchor->mapTo(m_list, QPoint()).y() - anchorTop);
    }
    m_layingOutRows = false;
}

} // namespace tessarin
