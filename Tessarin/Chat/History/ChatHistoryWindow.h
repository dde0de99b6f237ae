#pragma once

#include "TessarinStorage/ChatStore/Records/ChatHistoryCategory.h"
#include "TessarinStorage/ChatStore/Records/ChatHistoryCursor.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QScrollArea;

namespace tessarin {

class AppModel;
class ChatHistoryRow;
class ProfileAvatarStore;

// One page request of the history window.
struct ChatHistoryPageRequest {
    ConversationID conversationID;
    QString query; // as typed
    ChatHistoryCategory category = ChatHistoryCategory::all;
    std::optional<qint64> from; // inclusive, ms since 1970
    std::optional<qint64> to;   // exclusive
    std::optional<ChatHistoryCursor> before;
    int limit = 100;
};

// The content of a conversation's history window: search by text, category and one day, pages
// of 100 newest first, and the jump to a chosen message in the main window.
class ChatHistoryWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageSize = 100;
    static constexpr std::chrono::milliseconds searchWait{180};

    using Locate = std::function<QCoro::Task<bool>(MessageRecord)>;
    using PageSource = std::function<QCoro::Task<std::vector<MessageRecord>>(ChatHistoryPageRequest)>;
    using Wait = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    // `avatarStore` holds the senders' avatars; none: the defaults of the names show.
    ChatHistoryWindow(AppModel* model, ProfileAvatarStore* avatarStore, ConversationID conversationID, Locate onLocate,
                      QWidget* parent = nullptr);
    ~ChatHistoryWindow() override;

    // Seams: the store query, the monotonic wait before a typed query, the calendar's zone.
    void setPageSource(PageSource source) { m_source = std::move(source); }
    void setWait(Wait wait) { m_wait = std::move(wait); }
    void setTimeZone(QTimeZone zone) { m_zone = std::move(zone); }

    // Filters; each change starts a fresh first page.
    void start();
    void setQuery(const QString& query);
    void tapCategory(ChatHistoryCategory category);
    void chooseDay(std::optional<QDate> day);
    void showAll();
    void loadMore();
    void retry();
    void locate(const MessageRecord& record);
    // A message recalled while listed, or while a page that may hold it is read: not listed.
    void dropRecalled(const MessageID& messageID);

    QString reloadKey() const;
    QString query() const { return m_query; }
    ChatHistoryCategory category() const { return m_category; }
    std::optional<QDate> selectedDay() const { return m_selectedDay; }
    const std::vector<MessageRecord>& results() const { return m_results; }
    bool isLoading() const { return m_loading; }
    bool hasMore() const { return m_hasMore; }
    std::optional<QString> errorMessage() const { return m_error; }
    std::optional<MessageID> locating() const { return m_locating; }
    // The footer text shown under the rows, empty when none.
    QString footerText() const;
    QList<ChatHistoryRow*> rows() const;
    // The rows that reach into the view, in order.
    QList<ChatHistoryRow*> shownRows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The columns of rows, one a page read, in order.
    QList<QWidget*> pages() const;
    void load(bool reset);
    static QCoro::Task<void> runLoad(QPointer<ChatHistoryWindow> self, quint64 generation, bool reset,
                                     ChatHistoryPageRequest request, bool waitFirst);
    static QCoro::Task<void> runLocate(QPointer<ChatHistoryWindow> self, Locate onLocate, MessageRecord record);
    std::optional<std::pair<qint64, qint64>> dayBounds() const;
    void render();
    void renderRows();
    // Rows in view get their texts laid out; where a row's height was only estimated, the list is
    // laid out again, and what was in view stays where it was.
    void layOutShownRows();
    QWidget* buildHeader();
    void openDatePopover(QPushButton* anchor);

    QPointer<AppModel> m_model;
    ProfileAvatarStore* m_avatarStore;
    ConversationID m_conversationID;
    Locate m_onLocate;
    PageSource m_source;
    Wait m_wait;
    // Ends the waits before typed queries when the window goes, so none is left behind.
    std::stop_source m_waits;
    QTimeZone m_zone = QTimeZone::systemTimeZone();

    QString m_query;
    ChatHistoryCategory m_category = ChatHistoryCategory::all;
    std::optional<QDate> m_selectedDay;
    std::vector<MessageRecord> m_results;
    bool m_loading = false;
    bool m_hasMore = false;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
    std::optional<MessageID> m_locating;
    // Recalled since the current first page was asked for.
    QSet<MessageID> m_recalled;
    size_t m_shownRows = 0;

    QLineEdit* m_search = nullptr;
    QPushButton* m_clear = nullptr;
    QList<QPushButton*> m_chips;
    QPushButton* m_dateButton = nullptr;
    QPushButton* m_allButton = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QPushButton* m_retry = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    bool m_layingOutRows = false;
    QLabel* m_footerText = nullptr;
    QPushButton* m_moreButton = nullptr;
};

} // namespace tessarin
