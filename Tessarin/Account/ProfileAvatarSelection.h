#pragma once

#include <QUrl>
#include <QUuid>

namespace tessarin {

// One picked picture that the avatar editor frames; a new pick is a new selection, even of
// the same file.
struct ProfileAvatarSelection {
    QUuid id = QUuid::createUuid();
    QUrl url;
};

} // namespace tessarin
