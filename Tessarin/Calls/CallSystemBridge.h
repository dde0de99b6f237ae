#pragma once

#include "Tessarin/Calls/CallPhase.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

namespace tessarin {

// A system call interface the coordinator could report calls to. Linux has none, so nothing
// attaches one; the interface stays for completeness and for tests.
class CallSystemBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<void> reportIncoming(QUuid callUUID, QString displayName) = 0;
    virtual void reportOutgoing(const QUuid& callUUID, const QString& displayName) = 0;
    virtual void reportOutgoingConnected(const QUuid& callUUID) = 0;
    virtual void reportEnded(const QUuid& callUUID, CallEndReason reason) = 0;
    virtual void requestEnd(const QUuid& callUUID) = 0;
    virtual void requestAnswer(const QUuid& callUUID) = 0;
    virtual void requestMute(const QUuid& callUUID, bool muted) = 0;
};

} // namespace tessarin
