#pragma once

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Preferences/AppInterfaceLanguage.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <vector>

namespace tessarin {

// The timeline's content revision: when it changes, every row may look different.
struct TimelinePresentation {
    double scale = 1.0;
    bool compact = false;
    QHash<UserID, QString> noticeNames;
    AppInterfaceLanguage language = AppInterfaceLanguage::system;
    // Rows resolve their colours when built: a switch of appearance builds them again.
    Appearance appearance = Appearance::light;
    // The user is no longer in the group: sends are refused, so failed rows offer no retry.
    bool sendRefused = false;

    friend bool operator==(const TimelinePresentation&, const TimelinePresentation&) = default;
};

// Order-independent over the notice names, so equal values always hash alike.
size_t qHash(const TimelinePresentation& presentation, size_t seed = 0) noexcept;
// What the group notices' sentences are written with: the names and the language.
size_t noticeWriting(const TimelinePresentation& presentation, size_t seed = 0) noexcept;

struct GroupNotice;

// Everyone a group notice names (actor first, then targets); empty for any other message.
QList<UserID> noticeUsers(const MessageRecord& message);
QList<UserID> noticeUsers(const GroupNotice& notice);
// How the notices name a user: the contact's display name, a member's name from the directory,
// or the first 8 hexadecimal characters of a stranger's id.
using NoticeNameOf = std::function<QString(const UserID&)>;
// Their display names.
QHash<UserID, QString> noticeNames(const QSet<UserID>& users, const NoticeNameOf& nameOf);
// The display names of everyone the window's group notices name.
QHash<UserID, QString> noticeNames(const std::vector<MessageRecord>& messages, const NoticeNameOf& nameOf);

} // namespace tessarin
