#include "Tessarin/Model/LinkDeviceStage.h"

namespace tessarin {

LinkDeviceStage LinkDeviceStage::showingQR(QString payload, QString platformLabel)
{
    LinkDeviceStage s;
    s.kind = Kind::showingQR;
    s.payload = std::move(payload);
    s.platformLabel = std::move(platformLabel);
    return s;
}

LinkDeviceStage LinkDeviceStage::scanning()
{
    LinkDeviceStage s;
    s.kind = Kind::scanning;
    return s;
}

LinkDeviceStage LinkDeviceStage::confirmingAsNewDevice(QString code)
{
    LinkDeviceStage s;
    s.kind = Kind::confirmingAsNewDevice;
    s.code = std::move(code);
    return s;
}

LinkDeviceStage LinkDeviceStage::confirmingAsAuthorizer(QString code, QString peerDevice)
{
    LinkDeviceStage s;
    s.kind = Kind::confirmingAsAuthorizer;
    s.code = std::move(code);
    s.peerDevice = std::move(peerDevice);
    return s;
}

LinkDeviceStage LinkDeviceStage::waitingForPeerConfirmation(QString code)
{
    LinkDeviceStage s;
    s.kind = Kind::waitingForPeerConfirmation;
    s.code = std::move(code);
    return s;
}

LinkDeviceStage LinkDeviceStage::transferring(double progress, QString note, std::optional<QString> code)
{
    LinkDeviceStage s;
    s.kind = Kind::transferring;
    s.progress = progress;
    s.note = std::move(note);
    s.code = std::move(code);
    return s;
}

LinkDeviceStage LinkDeviceStage::done(int messages)
{
    LinkDeviceStage s;
    s.kind = Kind::done;
    s.messages = messages;
    return s;
}

LinkDeviceStage LinkDeviceStage::sent(int messages)
{
    LinkDeviceStage s;
    s.kind = Kind::sent;
    s.messages = messages;
    return s;
}

LinkDeviceStage LinkDeviceStage::failed(QString message)
{
    LinkDeviceStage s;
    s.kind = Kind::failed;
    s.message = std::move(message);
    return s;
}

} // namespace tessarin
