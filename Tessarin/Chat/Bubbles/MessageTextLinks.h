#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace tessarin::MessageTextLinks {

// A link found in message text: its range in UTF-16 units and where it leads.
struct Link {
    int start = 0;
    int length = 0;
    QUrl url;
    friend bool operator==(const Link&, const Link&) = default;
};

struct Range {
    int start = 0;
    int length = 0;
    friend bool operator==(const Range&, const Range&) = default;
};

// http and https addresses, "www." addresses (as http) and e-mail addresses (as a bare
// "mailto:" link), in text order.
QList<Link> detect(const QString& text);
// Every "@" followed by one or more characters that are neither white space nor "@".
QList<Range> mentions(const QString& text);
// The schemes a click or the menu may act on.
bool hasLinkScheme(const QUrl& url);
// Only web links with a host and no user info are handed to the browser.
bool isOpenableWebLink(const QUrl& url);

} // namespace tessarin::MessageTextLinks
