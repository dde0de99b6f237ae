#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

#include <QLocale>
#include <QString>

#include <functional>

// The timeline line of a group notice, seen by the signed-in user ("你" for the user). Pure.
namespace tessarin::GroupSystemText {

using DisplayName = std::function<QString(const UserID&)>;
// Maps a template key to its localised text; the key itself when there is none.
using Localize = std::function<QString(const QString&)>;

QString render(const UserID& me, const DisplayName& displayName, const QLocale& locale, const Localize& localize,
               const GroupNotice& notice);

// Fills each "%@" of the template with the next argument, in one pass: an argument that holds
// "%@" itself is never filled again.
QString format(const QString& text, const QStringList& arguments);

} // namespace tessarin::GroupSystemText
