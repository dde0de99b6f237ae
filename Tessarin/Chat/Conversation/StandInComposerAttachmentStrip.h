#pragma once

// Stand-in for the composer's attachment strip: the names of the waiting files in one line.
// The composer pieces replace this file.

#include "Tessarin/Chat/Conversation/StandInComposerAttachmentDraft.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace tessarin {

class ComposerAttachmentStrip : public QWidget {
    Q_OBJECT
public:
    explicit ComposerAttachmentStrip(QWidget* parent = nullptr);
    void setDraft(const ComposerAttachmentDraft& draft);
    QString shownText() const;

    std::function<void()> onPaste;

private:
    QLabel* m_names;
};

} // namespace tessarin
