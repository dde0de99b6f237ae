/*
 * Lists the candidates by display name and reports a clicked one through onSelect. A private copy
 * of the records, in row order, leads from the clicked row back to its contact.
 */
#include "Tessarin/Chat/Conversation/StandInMentionPicker.h"

#include "Tessarin/Design/Typography.h"

namespace tessarin {

MentionPicker::MentionPicker(QWidget* parent) : QListWidget(parent)
{
    setFont(Typography::font(Typography::Style::callout));
    setMaximumHeight(160);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int i = row(item);
        // The row is the index into the copy, so it is checked against its size before use.
        if (onSelect && i >= 0 && i < int(m_candidates.size()))
            onSelect(m_candidates[size_t(i)]);
    });
}

void MentionPicker::setCandidates(const std::vector<ContactRecord>& candidates, const std::optional<UserID>& selectedID)
{
    m_candidates = candidates;
    clear();
    for (const ContactRecord& candidate : candidates) {
        auto* item = new QListWidgetItem(candidate.displayName(), this);
        // An empty selectedID equals no user id, so no row is made current here.
        if (selectedID == candidate.userID)
            setCurrentItem(item);
    }
}

} // namespace tessarin
