#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

namespace tessarin {

// The files waiting in the composer of the open conversation and the chips selected in the
// attachment strip. A plain value owned by the conversation page; never stored.
struct ComposerAttachmentDraft {
    struct Item {
        QUuid id;
        QUrl url; // exactly as added
        QString name;
        qint64 sizeBytes = 0;
        bool isImage = false;
        friend bool operator==(const Item&, const Item&) = default;
    };

    static constexpr int maximumItems = 99;
    static const QStringList& imageExtensions();

    QList<Item> items;
    QSet<QUuid> selection;

    // Appends the files not yet present (by standardised, link-resolved path), up to the cap;
    // returns how many were appended.
    int add(const QList<QUrl>& urls);
    void remove(const QSet<QUuid>& ids);
    // What Backspace in an empty editor removes: the selection, else the last item.
    QSet<QUuid> backspaceTargets() const;
    QList<Item> selectedItems() const;
    QList<QUrl> urls() const;
    bool isEmpty() const { return items.isEmpty(); }

    friend bool operator==(const ComposerAttachmentDraft&, const ComposerAttachmentDraft&) = default;
};

} // namespace tessarin
