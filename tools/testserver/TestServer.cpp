/*
 * Assembles the server from its services, which share one context, and connects them to a single
 * listening port. Plain HTTP requests go through the API server to the dispatcher and its router,
 * while WebSocket upgrades leave the front for onUpgrade(), which checks the caller and passes the
 * socket to the hub. Services report a change through the context's markChanged callback, which
 * starts a short timer that ends in one write of the whole state. The constructor restores saved
 * state before the API server exists, and listen() must succeed before port() and baseUrl() are of
 * use.
 */
#include "tools/testserver/TestServer.h"

#include "tools/testserver/AccountService.h"
#include "tools/testserver/ApiServer.h"
#include "tools/testserver/BlobService.h"
#include "tools/testserver/CallService.h"
#include "tools/testserver/ClientPolicy.h"
#include "tools/testserver/DeliveryHub.h"
#include "tools/testserver/DirectoryService.h"
#include "tools/testserver/GroupService.h"
#include "tools/testserver/HttpFront.h"
#include "tools/testserver/LinkService.h"
#include "tools/testserver/MomentService.h"
#include "tools/testserver/RequestDispatcher.h"
#include "tools/testserver/ServerContext.h"
#include "tools/testserver/StateFile.h"
#include "tools/testserver/SyncService.h"
#include "tools/testserver/TestControl.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>

namespace tessarin::testserver {

namespace {

constexpr int saveDelayMs = 100;

// Answers a WebSocket upgrade with a plain HTTP error and closes the connection.
void refuseUpgrade(QTcpSocket* socket, const Reply& reply)
{
    socket->write(reply.closingResponse());
    // Bytes still waiting to be written are sent before the socket closes, so the client gets the
    // error reply.
    socket->disconnectFromHost();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace

// Members are built in declaration order and destroyed in reverse. The context comes first because
// the services are constructed with it, and the front and timer come last so that they are gone
// before the objects their events reach.
struct TestServer::Parts {
    explicit Parts(TestServer* owner, Options options)
        : policy(context),
          accounts(context),
          directory(context),
          calls(context),
          blobs(context),
          groups(context),
          sync(context),
          moments(context),
          dispatcher(context, policy),
          front(QStringLiteral("/v1/ws"))
    {
        // The options have to be in the context before anything below reads them. The hub is
        // created last of the three, when both the options and the test control are in place.
        context.options = std::move(options);
        if (context.options.testControl) {
            control = std::make_unique<TestControl>();
            context.control = control.get();
        }
        hub = std::make_unique<DeliveryHub>(context);
        context.hub = hub.get();
        if (!context.options.dataDir.isEmpty())
            stateFile.emplace(context.options.dataDir);
        saveTimer.setSingleShot(true);
        saveTimer.setInterval(saveDelayMs);
        // The owner's m_parts is not set until this constructor has returned, so nothing here may
        // start the timer or call back into the owner.
        QObject::connect(&saveTimer, &QTimer::timeout, owner, &TestServer::saveNow);
    }

    // Account data is taken from the context, where it is shared, and the other sections from the
    // service that owns them. Calls, links and the directory add no section, so a restart does not
    // restore them from here.
    QJsonObject state() const
    {
        return {{QStringLiteral("accounts"), context.accounts.save()}, {QStringLiteral("blobs"), blobs.save()},
                {QStringLiteral("groups"), groups.save()},             {QStringLiteral("sync"), sync.save()},
                {QStringLiteral("moments"), moments.save()},           {QStringLiteral("delivery"), hub->save()}};
    }

    void load(const QJsonObject& state)
    {
        // The keys must match those in state(). A section absent from the file arrives as an empty
        // object.
        context.accounts.load(state.value(QStringLiteral("accounts")).toObject());
        blobs.load(state.value(QStringLiteral("blobs")).toObject());
        groups.load(state.value(QStringLiteral("groups")).toObject());
        sync.load(state.value(QStringLiteral("sync")).toObject());
        moments.load(state.value(QStringLiteral("moments")).toObject());
        hub->load(state.value(QStringLiteral("delivery")).toObject());
    }

    ServerContext context;
    std::unique_ptr<TestControl> control;
    std::unique_ptr<DeliveryHub> hub;
    ClientPolicy policy;
    AccountService accounts;
    DirectoryService directory;
    CallService calls;
    BlobService blobs;
    GroupService groups;
    LinkService links;
    SyncService sync;
    MomentService moments;
    RequestDispatcher dispatcher;
    std::unique_ptr<ApiServer> api;
    HttpFront front;
    std::optional<StateFile> stateFile;
    QTimer saveTimer;
};

TestServer::TestServer(Options options, QObject* parent) : QObject(parent), m_parts(std::make_unique<Parts>(this, std::move(options)))
{
    Parts& p = *m_parts;
    Router& router = p.dispatcher.router();
    router.add(QStringLiteral("GET"), QStringLiteral("/healthz"), Router::Access::Public, [&p](const Request&) {
        return Reply::json({{QStringLiteral("ok"), true},
                            {QStringLiteral("conns"), p.hub->connectionCount()},
                            {QStringLiteral("serverTime"), ServerContext::now()}});
    });
    p.policy.addRoutes(router);
    p.accounts.addRoutes(router);
    p.directory.addRoutes(router);
    p.calls.addRoutes(router);
    p.blobs.addRoutes(router);
    p.groups.addRoutes(router);
    p.links.addRoutes(router);
    p.sync.addRoutes(router);
    p.moments.addRoutes(router);

    // The only link from the services to saving: a change that does not call markChanged starts no
    // timer, and reaches the file only with a later save.
    p.context.markChanged = [this] { scheduleSave(); };
    if (p.stateFile) {
        if (const auto saved = p.stateFile->read())
            p.load(*saved);
    }
    if (TestControl* control = p.control.get()) {
        connect(control, &TestControl::dropSocketRequested, this,
                [&p](const QString& deviceId) { p.hub->dropDevice(deviceId); });
        connect(control, &TestControl::expireBlobRequested, this, [&p](const QString& blobId) { p.blobs.expire(blobId); });
        connect(control, &TestControl::corruptBlobRequested, this, [&p](const QString& blobId) { p.blobs.corrupt(blobId); });
        connect(control, &TestControl::injectGroupOpRequested, this,
                [&p](const QString& convId, const QByteArray& op) { p.groups.inject(convId, op); });
    }
    p.api = std::make_unique<ApiServer>([&p](const QHttpServerRequest& request) { return p.dispatcher.dispatch(request); });
    // Separate from the connections above because the API server is the receiver here and has to
    // exist first.
    if (TestControl* control = p.control.get())
        connect(control, &TestControl::releaseAnswersRequested, p.api.get(), &ApiServer::releaseHeld);
    connect(&p.front, &HttpFront::upgradeRequested, this, &TestServer::onUpgrade);
}

TestServer::~TestServer()
{
    // An active timer means there are changes not yet written. The parts are still whole at this
    // point, since members are destroyed after this body.
    if (m_parts->saveTimer.isActive())
        saveNow();
}

bool TestServer::listen()
{
    Parts& p = *m_parts;
    // Checked before binding, so a refused address never has an open port, not even briefly.
    if (!p.context.options.address.isLoopback() && !p.context.options.allowNonLoopback)
        return false;
    if (!p.front.listen(p.context.options.address, p.context.options.port))
        return false;
    p.api->bind(&p.front);
    // Read back from the socket because port 0 in the options lets the system choose one.
    m_port = p.front.serverPort();
    return true;
}

QString TestServer::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(m_parts->context.options.address.toString()).arg(m_port);
}

TestControl* TestServer::control() const
{
    return m_parts->control.get();
}

void TestServer::scheduleSave()
{
    // A running timer is left alone instead of restarted, so steady traffic cannot keep postponing
    // the write. Changes at 0, 40 and 90 ms share one write at about 100 ms.
    if (m_parts->stateFile && !m_parts->saveTimer.isActive())
        m_parts->saveTimer.start();
}

void TestServer::saveNow()
{
    // A direct call also covers any save that was pending, so the timer need not fire again.
    m_parts->saveTimer.stop();
    if (m_parts->stateFile)
        m_parts->stateFile->write(m_parts->state());
}

void TestServer::onUpgrade(QTcpSocket* socket, const UpgradeRequest& request)
{
    Parts& p = *m_parts;
    if (p.control && p.control->refusedUpgradeStatus() != 0) {
        refuseUpgrade(socket, Reply::error(p.control->refusedUpgradeStatus(), QStringLiteral("refused"),
                                           QStringLiteral("upgrades refused by test control")));
        return;
    }
    // The build is checked before the token, so an outdated client is told to upgrade even when
    // its token has expired too.
    if (p.policy.refuses(request.header("X-QELV-Build"))) {
        refuseUpgrade(socket, Reply::error(426, QStringLiteral("upgrade_required"), QStringLiteral("this client build is too old")));
        return;
    }
    const QByteArray authorization = request.header("Authorization");
    // The prefix is 7 bytes long with its space, so "Bearer abc" yields "abc". A missing header or
    // another scheme ends in the same 401 as an unknown token.
    const auto caller = authorization.startsWith("Bearer ")
                            ? p.context.accounts.callerForToken(QString::fromLatin1(authorization.mid(7)), ServerContext::now())
                            : std::nullopt;
    if (!caller) {
        refuseUpgrade(socket, Reply::error(401, QStringLiteral("unauthorized"), QStringLiteral("unknown or expired token")));
        return;
    }
    p.hub->adopt(socket, *caller);
}

} // namespace tessarin::testserver
