#pragma once

#include "Tessarin/Design/ShapedLineCache.h"
#include "Tessarin/Design/WrappedText.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tessarin {

class SearchModel;

// One message hit: the conversation's title and the time on the first line, the text below.
class SearchResultRow : public QAbstractButton {
    Q_OBJECT
public:
    // `query`, the search's, is marked where the shown text holds it.
    SearchResultRow(MessageRecord message, QString title, QString query = {}, QWidget* parent = nullptr);
    const MessageRecord& message() const { return m_message; }
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MessageRecord m_message;
    QString m_title;
    QString m_query;
    // The title line and the two lines of the text shown, laid out once for the paints: a hit of
    // a thousand emoji was measured and elided again at every paint, a third of a second each,
    // and its text wrapped again, 5 ms.
    ShapedLineCache m_titleLine{1};
    struct ShownBody {
        int width;
        QFont font;
        WrappedText lines;
    };
    std::optional<ShownBody> m_shownBody;
    const WrappedText& shownBody(const QFont& font, int width);
};

// The message hits below the matching conversations of a search: a progress line while the
// search runs, then "聊天记录" and one row per hit; nothing when there is no hit.
class SearchResultsSection : public QWidget {
    Q_OBJECT
public:
    using DisplayName = std::function<QString(const ConversationID&)>;
    using OnSelect = std::function<void(const MessageRecord&)>;

    SearchResultsSection(SearchModel* model, OnSelect onSelect, DisplayName displayName, QWidget* parent = nullptr);

    bool showsProgress() const { return m_progress && !m_progress->isHidden(); }
    QList<SearchResultRow*> rows() const;
    bool showsHeader() const;
    // Names every hit's conversation again, after a conversation was renamed.
    void refreshTitles();

private:
    void rebuild();

    SearchModel* m_model;
    OnSelect m_onSelect;
    DisplayName m_displayName;
    QVBoxLayout* m_layout;
    QWidget* m_progress;
    QWidget* m_header;
};

} // namespace tessarin
