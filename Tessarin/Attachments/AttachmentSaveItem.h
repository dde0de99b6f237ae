#pragma once

#include <QString>
#include <QUrl>

namespace tessarin {

// One file to export from a message: the local file and the name it is saved under.
struct AttachmentSaveItem {
    QUrl source;
    QString name;
    friend bool operator==(const AttachmentSaveItem&, const AttachmentSaveItem&) = default;
};

} // namespace tessarin
