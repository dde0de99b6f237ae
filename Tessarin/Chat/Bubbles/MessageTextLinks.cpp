/*
 * Finds links and mentions in plain message text and judges which URLs may be acted on. detect()
 * runs one combined pattern over the text, then trims and parses each web address or builds a
 * mailto URL. Being detected does not make a link openable: one with user info is found by
 * detect() but refused by isOpenableWebLink().
 */
#include "Tessarin/Chat/Bubbles/MessageTextLinks.h"

#include <QRegularExpression>

namespace tessarin::MessageTextLinks {

namespace {

const QRegularExpression& linkPattern()
{
    // Web addresses first, so an "@" inside an address never starts an e-mail match there.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<web>\b(?:https?://|www\.)[^\s<>"'“”‘’「」（）()，。、；！？]+)|)"
                       R"((?<mail>\b[A-Za-z0-9][A-Za-z0-9._%+-]*@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}\b))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& mentionPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(@[^\s@]+)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Sentence punctuation right after an address belongs to the sentence.
int trimmedLength(const QString& text, int start, int length)
{
    static const QString trailing = QStringLiteral(".,:;!?*'\"]}>");
    while (length > 0 && trailing.contains(text.at(start + length - 1)))
        --length;
    return length;
}

} // namespace

QList<Link> detect(const QString& text)
{
    QList<Link> links;
    auto matches = linkPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Only one of the two named groups takes part in a match, so an empty web group means an
        // e-mail address.
        if (match.capturedLength(u"web") > 0) {
            const int start = match.capturedStart(u"web");
            const int length = trimmedLength(text, start, match.capturedLength(u"web"));
            const QString address = text.mid(start, length);
            const bool bare = address.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
            const QUrl url(bare ? QStringLiteral("http://") + address : address, QUrl::TolerantMode);
            if (url.isValid() && !url.host().isEmpty())
                links.append({start, length, url});
        } else {
            // Needs no trimming, as the mail pattern can only end in a letter.
            const int start = match.capturedStart(u"mail");
            const QString address = match.captured(u"mail");
            // The address as written, a "%" in it included: read as an escape, "a%40b@c.com"
            // would write to a@b@c.com.
            QUrl url;
            url.setScheme(QStringLiteral("mailto"));
            url.setPath(address, QUrl::DecodedMode);
            links.append({start, int(address.size()), url});
        }
    }
    return links;
}

QList<Range> mentions(const QString& text)
{
    QList<Range> ranges;
    auto matches = mentionPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        ranges.append({int(match.capturedStart()), int(match.capturedLength())});
    }
    return ranges;
}

// Looks at the scheme alone, so a web URL without a host passes here and still has to pass
// isOpenableWebLink() to reach the browser.
bool hasLinkScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

bool isOpenableWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && url.isValid()
        && !url.host().isEmpty() && url.userInfo().isEmpty();
}

} // namespace tessarin::MessageTextLinks
