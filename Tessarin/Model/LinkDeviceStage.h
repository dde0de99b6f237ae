#pragma once

#include <QString>

#include <optional>

namespace tessarin {

// Where one device link stands (LinkDeviceSheet::Stage). The model is its only writer; the
// sheet shows it. Two stages are equal when kind and every field are equal. Every field has
// an initializer, so a factory names only the fields of its kind.
struct LinkDeviceStage {
    enum class Kind {
        chooseRole,
        showingQR,
        scanning,
        confirmingAsNewDevice,
        confirmingAsAuthorizer,
        waitingForPeerConfirmation,
        transferring,
        done,
        sent,
        failed,
    };

    Kind kind = Kind::chooseRole;
    QString payload{};            // showingQR: the link string, empty while the session is made
    QString platformLabel{};      // showingQR
    std::optional<QString> code{}; // the six digits; on transferring only at the authorizer
    QString peerDevice{};         // confirmingAsAuthorizer: "新设备 " + short device id
    double progress = 0;          // transferring, 0…1
    QString note{};               // transferring: the current step, shown verbatim
    int messages = 0;             // done, sent
    bool keptHistory = false;     // done: this device already held the account's history
    QString message{};            // failed: the whole text to show

    static LinkDeviceStage chooseRole() { return {}; }
    static LinkDeviceStage showingQR(QString payload, QString platformLabel);
    static LinkDeviceStage scanning();
    static LinkDeviceStage confirmingAsNewDevice(QString code);
    static LinkDeviceStage confirmingAsAuthorizer(QString code, QString peerDevice);
    static LinkDeviceStage waitingForPeerConfirmation(QString code);
    static LinkDeviceStage transferring(double progress, QString note, std::optional<QString> code);
    static LinkDeviceStage done(int messages, bool keptHistory = false);
    static LinkDeviceStage sent(int messages);
    static LinkDeviceStage failed(QString message);

    bool is(Kind k) const { return kind == k; }
    friend bool operator==(const LinkDeviceStage&, const LinkDeviceStage&) = default;
};

} // namespace tessarin
