/*
 * Builds the stage value for each step of a link, leaving the fields that do not belong to that
 * kind at their defaults, so that comparing two stages is not disturbed by leftovers from an
 * earlier one.
 */
#include "Tessarin/Model/LinkDeviceStage.h"

namespace tessarin {

LinkDeviceStage LinkDeviceStage::showingQR(QString payload, QString platformLabel)
{
    return {.kind = Kind::showingQR, .payload = std::move(payload), .platformLabel = std::move(platformLabel)};
}

LinkDeviceStage LinkDeviceStage::scanning()
{
    return {.kind = Kind::scanning};
}

LinkDeviceStage LinkDeviceStage::confirmingAsNewDevice(QString code)
{
    return {.kind = Kind::confirmingAsNewDevice, .code = std::move(code)};
}

LinkDeviceStage LinkDeviceStage::confirmingAsAuthorizer(QString code, QString peerDevice)
{
    return {.kind = Kind::confirmingAsAuthorizer, .code = std::move(code), .peerDevice = std::move(peerDevice)};
}

LinkDeviceStage LinkDeviceStage::waitingForPeerConfirmation(QString code)
{
    return {.kind = Kind::waitingForPeerConfirmation, .code = std::move(code)};
}

LinkDeviceStage LinkDeviceStage::transferring(double progress, QString note, std::optional<QString> code)
{
    // Designated initializers must follow the order in which the fields are declared, so code
    // comes before progress here although it is the last parameter.
    return {.kind = Kind::transferring, .code = std::move(code), .progress = progress, .note = std::move(note)};
}

LinkDeviceStage LinkDeviceStage::done(int messages, bool keptHistory)
{
    // messages counts what was imported, so it can be 0 while keptHistory is true.
    return {.kind = Kind::done, .messages = messages, .keptHistory = keptHistory};
}

LinkDeviceStage LinkDeviceStage::sent(int messages)
{
    return {.kind = Kind::sent, .messages = messages};
}

LinkDeviceStage LinkDeviceStage::failed(QString message)
{
    return {.kind = Kind::failed, .message = std::move(message)};
}

} // namespace tessarin
