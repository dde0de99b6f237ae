#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace tessarin {

class AppModel;

// The draft writes of one conversation: one at a time and only the newest text waits, so an
// older write never lands after a newer one. The pages that follow each other on a
// conversation share it, and the running write keeps it alive: a text typed just before its
// page closes is still stored.
class DraftSaveQueue {
public:
    // Stores `text` (empty: no draft) after the write under way, replacing any text that waits.
    static void save(const std::shared_ptr<DraftSaveQueue>& queue, QPointer<AppModel> model, ConversationID id,
                     QString text);
    bool isSaving() const { return m_running; }

private:
    static QCoro::Task<void> run(std::shared_ptr<DraftSaveQueue> queue, QPointer<AppModel> model, ConversationID id);

    bool m_running = false;
    std::optional<QString> m_next;
};

} // namespace tessarin
