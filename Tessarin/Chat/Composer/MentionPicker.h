#pragma once

#include "TessarinStorage/ChatStore/Records/ContactRecord.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QLabel;
class QVBoxLayout;

namespace tessarin {

class ProfileAvatarStore;

// The group members offered while a mention is typed, drawn above the composer. It only shows
// the candidates, follows the highlight by scrolling and reports a clicked row; the keyboard
// stays in the message editor.
class MentionPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 420;
    static constexpr int maximumListHeight = 144;

    // `avatarStore` holds the candidates' pictures; none: the defaults of the names show.
    explicit MentionPicker(ProfileAvatarStore* avatarStore, QWidget* parent = nullptr);

    // A new highlighted id scrolls its row into view (least scrolling).
    void setCandidates(const std::vector<ContactRecord>& candidates, const std::optional<UserID>& selectedID);
    const std::vector<ContactRecord>& candidates() const { return m_candidates; }
    std::optional<UserID> selectedID() const { return m_selectedID; }
    // Called once per click on a row.
    std::function<void(const ContactRecord&)> onSelect;

    // The row widgets in candidate order, and the scroll area holding them.
    QList<QWidget*> rows() const { return m_rows; }
    QScrollArea* list() const { return m_list; }
    QLabel* emptyLabel() const { return m_empty; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Row;
    void rebuild();

    ProfileAvatarStore* m_avatarStore;
    std::vector<ContactRecord> m_candidates;
    std::optional<UserID> m_selectedID;
    QScrollArea* m_list;
    QWidget* m_column;
    QVBoxLayout* m_columnLayout;
    QLabel* m_empty;
    QList<QWidget*> m_rows;
};

} // namespace tessarin
