#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <variant>

namespace tessarin {

// One unit of a forward: a text sent again as text, or a local attachment sent again as a
// file or as a voice message.
struct MessageForwardPart {
    struct Text {
        QString text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct File {
        QUrl url;
        friend bool operator==(const File&, const File&) = default;
    };
    struct Voice {
        QUrl url;
        qint64 durationMs = 0;
        QByteArray waveform;
        friend bool operator==(const Voice&, const Voice&) = default;
    };
    std::variant<Text, File, Voice> content;
    friend bool operator==(const MessageForwardPart&, const MessageForwardPart&) = default;
};

} // namespace tessarin
