/*
 * Checks link cards, brings them into one normal form and converts them to and from JSON.
 * validated() is the gate: it measures the texts, passes both addresses through normalizedURL()
 * and fills a new card from the results. toJson() and fromJson() check no lengths or addresses, so
 * a card read from JSON has to go through validated() before use.
 */
#include "TessarinKit/Moments/MomentLinkPayload.h"

#include "TessarinKit/Payload/PayloadJson.h"
#include "TessarinStorage/ChatStore/UserCharacters.h"

#include <QCoreApplication>

namespace tessarin {

namespace pj = payloadjson;

// m_kind has to stay declared before m_what, since description() reads it here.
MomentLinkPayload::ValidationError::ValidationError(Kind kind)
    : m_kind(kind)
    , m_what(description().toStdString())
{
}

QString MomentLinkPayload::ValidationError::description() const
{
    switch (m_kind) {
    case Kind::invalidURL:
        return QCoreApplication::translate("MomentLinkPayload",
                                           "请输入有效的 HTTP 或 HTTPS 链接，且不要包含用户名或密码。");
    case Kind::textTooLong:
        return QCoreApplication::translate("MomentLinkPayload", "链接或描述过长，请缩短后重试。");
    }
    return {};
}

namespace {

// Whether the authority of "scheme://authority/..." carries a user part, even an empty one.
bool hasUserInfo(const QString& text)
{
    const qsizetype start = text.indexOf(QLatin1String("://"));
    if (start < 0)
        return false;
    qsizetype end = text.size();
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = text.indexOf(stop, start + 3);
        if (at >= 0)
            end = std::min(end, at);
    }
    return text.mid(start + 3, end - start - 3).contains(QLatin1Char('@'));
}

} // namespace

QUrl MomentLinkPayload::normalizedURL(const QString& text)
{
    using E = ValidationError;
    const QString trimmed = text.trimmed();
    // Strict mode refuses malformed text that the tolerant default would try to repair.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid())
        throw E(E::Kind::invalidURL);
    const QString scheme = url.scheme().toLower();
    // No scheme is filled in: a bare "example.com" has none and is refused.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        throw E(E::Kind::invalidURL);
    if (url.host().isEmpty())
        throw E(E::Kind::invalidURL);
    if (!url.userName().isEmpty() || !url.password().isEmpty() || hasUserInfo(trimmed))
        throw E(E::Kind::invalidURL);
    return url;
}

MomentLinkPayload MomentLinkPayload::validated() const
{
    using E = ValidationError;
    // Lengths come before parsing, so an oversized address reports textTooLong even when it is
    // malformed as well. Addresses are measured in UTF-8 bytes, title and summary in the units of
    // UserCharacters::count.
    if (url.toUtf8().size() > maxURLBytes)
        throw E(E::Kind::textTooLong);
    if (imageURL && imageURL->toUtf8().size() > maxURLBytes)
        throw E(E::Kind::textTooLong);
    if (title && UserCharacters::count(*title) > maxTitleCharacters)
        throw E(E::Kind::textTooLong);
    if (summary && UserCharacters::count(*summary) > maxSummaryCharacters)
        throw E(E::Kind::textTooLong);
    const QUrl page = normalizedURL(url);
    std::optional<QUrl> image;
    // A bad image address fails the whole card; it is not just left out.
    if (imageURL)
        image = normalizedURL(*imageURL);

    MomentLinkPayload card;
    card.url = page.toString(QUrl::FullyEncoded);
    const QString trimmedTitle = title ? title->trimmed() : QString();
    // A missing or blank title becomes the host, such as "example.com", so a validated card has a
    // title. The summary is kept untrimmed.
    card.title = trimmedTitle.isEmpty() ? page.host() : trimmedTitle;
    card.summary = summary;
    if (image)
        card.imageURL = image->toString(QUrl::FullyEncoded);
    return card;
}

QJsonObject MomentLinkPayload::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("url"), url);
    pj::putOptional(object, QStringLiteral("title"), title);
    pj::putOptional(object, QStringLiteral("summary"), summary);
    pj::putOptional(object, QStringLiteral("imageURL"), imageURL);
    return object;
}

MomentLinkPayload MomentLinkPayload::fromJson(const QJsonObject& object)
{
    MomentLinkPayload card;
    card.url = pj::requiredString(object, QStringLiteral("url"));
    card.title = pj::optionalString(object, QStringLiteral("title"));
    card.summary = pj::optionalString(object, QStringLiteral("summary"));
    card.imageURL = pj::optionalString(object, QStringLiteral("imageURL"));
    return card;
}

} // namespace tessarin
