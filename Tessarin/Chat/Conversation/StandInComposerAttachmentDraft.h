#pragma once

// Stand-in for the composer's attachment draft; the composer pieces replace this file.

#include <QList>
#include <QSet>
#include <QUrl>
#include <QUuid>

namespace tessarin {

// The files waiting in the composer, in the order they were added.
struct ComposerAttachmentDraft {
    struct Item {
        QUuid id = QUuid::createUuid();
        QUrl url;
        friend bool operator==(const Item&, const Item&) = default;
    };
    QList<Item> items;
    QSet<QUuid> selection;

    // Appends one item per URL, skipping files whose resolved path is already in the draft.
    void add(const QList<QUrl>& urls);
    void remove(const QSet<QUuid>& ids);
    // The selected chips, else the last one, else nothing.
    QSet<QUuid> backspaceTargets() const;
    QList<QUrl> urls() const;
    bool isEmpty() const { return items.isEmpty(); }

    friend bool operator==(const ComposerAttachmentDraft&, const ComposerAttachmentDraft&) = default;
};

} // namespace tessarin
