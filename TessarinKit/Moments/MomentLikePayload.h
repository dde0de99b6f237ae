#pragma once

#include <QByteArray>

namespace tessarin {

// The bodies a sealed like may carry: every new like seals "1"; two older bodies are still
// read. Anything else, even with other white space, is not a like.
struct MomentLikePayload {
    static const QByteArray& plaintext();
    static const QByteArray& legacyEmpty();
    static const QByteArray& legacyTyped();

    static bool isValid(const QByteArray& body);
};

} // namespace tessarin
