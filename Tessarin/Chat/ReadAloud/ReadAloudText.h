#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QString>

#include <optional>

namespace tessarin {

// One text to read aloud and the message it comes from, so that a recall can take it back.
struct ReadAloudText {
    ReadAloudText(QString text, std::optional<MessageID> message = std::nullopt)
        : text(std::move(text)), message(std::move(message))
    {
    }
    QString text;
    std::optional<MessageID> message;
};

} // namespace tessarin
