#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace tessarin {

// The pages the performance monitor measures; raw values as the root view's sections.
enum class UIPerformancePage { chats, contacts, favorites, discover };

namespace UIPerformancePages {
QString rawValue(UIPerformancePage page);
std::optional<UIPerformancePage> fromRawValue(const QString& raw);
} // namespace UIPerformancePages

// One measurement, written as one JSON line: timestamp, kind, page and values.
struct UIPerformanceEvent {
    double timestamp = 0; // seconds since 1970
    QString kind;
    UIPerformancePage page = UIPerformancePage::chats;
    QHash<QString, double> values;

    static UIPerformanceEvent now(QString kind, UIPerformancePage page, QHash<QString, double> values = {});
    QByteArray jsonLine() const;
};

} // namespace tessarin
