#pragma once

#include <QString>
#include <QUuid>

namespace tessarin {

// A one-shot request to insert text at the message editor's caret; a new id is a new request.
struct EditorInsertion {
    QUuid id;
    QString text;
    friend bool operator==(const EditorInsertion&, const EditorInsertion&) = default;
};

} // namespace tessarin
