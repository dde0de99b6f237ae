/*
 * Creates performance events and turns each into a line of JSON. now() stamps an event with the
 * wall clock, and jsonLine() serializes it with the page as text. rawValue() and fromRawValue()
 * convert pages to and from that text.
 */
#include "Tessarin/Services/UIPerformanceEvent.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace tessarin {

namespace UIPerformancePages {
QString rawValue(UIPerformancePage page)
{
    switch (page) {
    case UIPerformancePage::chats: return QStringLiteral("chats");
    case UIPerformancePage::contacts: return QStringLiteral("contacts");
    case UIPerformancePage::favorites: return QStringLiteral("favorites");
    case UIPerformancePage::discover: return QStringLiteral("discover");
    }
    return {};
}

std::optional<UIPerformancePage> fromRawValue(const QString& raw)
{
    // Compares against rawValue(), so the names stand in one place; a new page must also join this
    // list or its name is not recognized.
    for (auto page : {UIPerformancePage::chats, UIPerformancePage::contacts, UIPerformancePage::favorites,
                      UIPerformancePage::discover}) {
        if (rawValue(page) == raw)
            return page;
    }
    return std::nullopt;
}
} // namespace UIPerformancePages

UIPerformanceEvent UIPerformanceEvent::now(QString kind, UIPerformancePage page, QHash<QString, double> values)
{
    return {double(QDateTime::currentMSecsSinceEpoch()) / 1000.0, std::move(kind), page, std::move(values)};
}

QByteArray UIPerformanceEvent::jsonLine() const
{
    QJsonObject valueObject;
    for (auto it = values.begin(); it != values.end(); ++it)
        valueObject.insert(it.key(), it.value());
    const QJsonObject object{{QStringLiteral("timestamp"), timestamp},
                             {QStringLiteral("kind"), kind},
                             {QStringLiteral("page"), UIPerformancePages::rawValue(page)},
                             {QStringLiteral("values"), valueObject}};
    // Compact JSON escapes line breaks inside strings, so the added one is the only one and the
    // event stays on one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace tessarin
