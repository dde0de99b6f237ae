#pragma once

#include <QDateTime>

namespace tessarin {

// Whether typing notices may go out in one conversation: the window opened by a message someone
// else sent, from 5 s before its send time to 10 s after, entered when the user comes to the
// composer within it; typing then counts until editing ends, even past the window's end.
struct TypingActivationWindow {
    static constexpr qint64 leadMillis = 5000;
    static constexpr qint64 lengthMillis = 10000;

    explicit TypingActivationWindow(const QDateTime& sentAt)
        : expiresAt(sentAt.addMSecs(lengthMillis)), sentAt(sentAt)
    {
    }

    void markEntered(const QDateTime& now);
    // Whether typing counts now.
    bool markEditing(const QDateTime& now);
    void endEditing() { editing = false; }
    void reset()
    {
        entered = false;
        editing = false;
    }

    QDateTime expiresAt;
    QDateTime sentAt;
    bool entered = false;
    bool editing = false;
    bool operator==(const TypingActivationWindow&) const = default;
};

} // namespace tessarin
