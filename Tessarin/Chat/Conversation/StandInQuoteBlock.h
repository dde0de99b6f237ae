#pragma once

// Stand-in for the timeline's quote block; the timeline pieces replace this file.

#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QWidget>

#include <functional>

namespace tessarin {

class QuoteBlock : public QWidget {
    Q_OBJECT
public:
    QuoteBlock(const QString& senderName, const QString& preview, bool outgoing, bool unavailable,
               std::function<void()> onLocate, std::function<void()> onCancel, QWidget* parent = nullptr);
    // The one-line preview of a message.
    static QString previewText(const MessageRecord& message);
};

} // namespace tessarin
