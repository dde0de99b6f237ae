#pragma once

#include <QUrl>

#include <optional>

namespace tessarin {

// Opens a link of message text: web links with a host and no user info in the default
// browser, e-mail addresses in the mail program (xdg-email, given the address as an argument;
// nothing happens without it). Anything else is refused; true when something was started.
bool openMessageLink(const QUrl& url);
// The address the mail program is given for a mailto link; none for anything else.
std::optional<QString> mailProgramAddress(const QUrl& url);

} // namespace tessarin
