#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

namespace tessarin {

// What the whole window shows (AppModel::Phase).
struct AppPhase {
    Q_GADGET
public:
    enum class Kind { failed, loading, onboarding, relogin, revoked, locked, ready };
    Q_ENUM(Kind)
    Kind kind = Kind::loading;
    QString message; // failed only

    static AppPhase failed(QString message) { return {Kind::failed, std::move(message)}; }
    static AppPhase loading() { return {Kind::loading, {}}; }
    static AppPhase onboarding() { return {Kind::onboarding, {}}; }
    static AppPhase relogin() { return {Kind::relogin, {}}; }
    static AppPhase revoked() { return {Kind::revoked, {}}; }
    static AppPhase locked() { return {Kind::locked, {}}; }
    static AppPhase ready() { return {Kind::ready, {}}; }
    bool is(Kind k) const { return kind == k; }
    friend bool operator==(const AppPhase&, const AppPhase&) = default;
};

// The one transient notice over the main window (AppModel::Banner). A warning or a success
// disappears 6 seconds after it was set; a danger banner stays until it is replaced or cleared.
struct AppBanner {
    enum class Kind { warning, danger, success };
    QUuid id;
    QString text;
    Kind kind = Kind::warning;

    static AppBanner warning(QString text) { return {QUuid::createUuid(), std::move(text), Kind::warning}; }
    static AppBanner danger(QString text) { return {QUuid::createUuid(), std::move(text), Kind::danger}; }
    // A done action ("已收藏", "已发送"): told apart from a warning so it does not read as trouble.
    static AppBanner success(QString text) { return {QUuid::createUuid(), std::move(text), Kind::success}; }
    friend bool operator==(const AppBanner&, const AppBanner&) = default;
};

} // namespace tessarin
