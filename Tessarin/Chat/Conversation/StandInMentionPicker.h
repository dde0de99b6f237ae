#pragma once

// Stand-in for the composer's mention picker: a plain list of candidates.

#include "TessarinStorage/ChatStore/Records/ContactRecord.h"

#include <QListWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tessarin {

class MentionPicker : public QListWidget {
    Q_OBJECT
public:
    explicit MentionPicker(QWidget* parent = nullptr);
    void setCandidates(const std::vector<ContactRecord>& candidates, const std::optional<UserID>& selectedID);
    std::function<void(const ContactRecord&)> onSelect;

private:
    std::vector<ContactRecord> m_candidates;
};

} // namespace tessarin
