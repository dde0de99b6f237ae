// GLib's headers first: they use names that Qt's keywords redefine.
#include <nice/agent.h>

#include "Platform/CallMedia/IceTransport.h"

#include <mutex>
#include <optional>
#include <thread>

namespace tessarin {

// Holds what the agent's callbacks share with the owner. The callbacks may run off the owner's
// thread, so they copy what they need and post it there; the selected pair is the exception and is
// guarded by its mutex.
struct IceTransport::Native {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    NiceAgent* agent = nullptr;
    guint stream = 0;
    IceTransport* owner = nullptr;
    // Set in start() before the signals are connected and not changed afterwards, so the callbacks
    // read it without a lock.
    bool relayOnly = false;
    // Candidates belong to the agent, which frees them under its own lock on its thread; the
    // selected pair's types are copied when the agent reports the pair and read under this mutex.
    mutable std::mutex pairMutex;
    std::optional<std::pair<NiceCandidateType, NiceCandidateType>> selectedPair;

    static void onSelectedPair(NiceAgent*, guint, guint, NiceCandidate* local, NiceCandidate* remote, gpointer data)
    {
        auto* self = static_cast<Native*>(data);
        const std::lock_guard lock(self->pairMutex);
        // A report with one side missing clears the pair, so readers get both types or none.
        if (local && remote)
            self->selectedPair = std::pair{local->type, remote->type};
        else
            self->selectedPair.reset();
    }

    static void onCandidate(NiceAgent* agent, NiceCandidate* candidate, gpointer data)
    {
        auto* self = static_cast<Native*>(data);
        // In relay-only mode other candidates stay unannounced, since they would show the peer our
        // own addresses. localCandidates() applies the same filter; keep the two in step.
        if (self->relayOnly && candidate->type != NICE_CANDIDATE_TYPE_RELAYED)
            return;
        gchar* sdp = nice_agent_generate_local_candidate_sdp(agent, candidate);
        QString line = QString::fromUtf8(sdp);
        g_free(sdp);
        if (line.startsWith(QLatin1String("a=")))
            line = line.mid(2);
        // The owner is both the context and the captured pointer: Qt drops calls still queued when
        // that object is destroyed, so the lambda does not run on a dead owner.
        QMetaObject::invokeMethod(self->owner, [owner = self->owner, line] { emit owner->localCandidate(line); },
                                  Qt::QueuedConnection);
    }

    static void onGatheringDone(NiceAgent*, guint, gpointer data)
    {
        auto* self = static_cast<Native*>(data);
        QMetaObject::invokeMethod(self->owner, [owner = self->owner] {
            // Set inside the queued call, so the flag is touched on the owner's thread alone and
            // is already true when listeners hear gatheringFinished().
            owner->m_gatheringDone = true;
            emit owner->gatheringFinished();
        }, Qt::QueuedConnection);
    }

    static void onStateChanged(NiceAgent*, guint, guint, guint state, gpointer data)
    {
        auto* self = static_cast<Native*>(data);
        State mapped = State::connecting;
        switch (state) {
        case NICE_COMPONENT_STATE_GATHERING: mapped = State::gathering; break;
        case NICE_COMPONENT_STATE_CONNECTING: mapped = State::connecting; break;
        case NICE_COMPONENT_STATE_CONNECTED:
        // Two libnice states map to connected, so one connection can emit stateChanged(connected)
        // twice; listeners must tolerate the repeat.
        case NICE_COMPONENT_STATE_READY: mapped = State::connected; break;
        case NICE_COMPONENT_STATE_FAILED: mapped = State::failed; break;
        default: mapped = State::disconnected; break;
        }
        QMetaObject::invokeMethod(self->owner, [owner = self->owner, mapped] { emit owner->stateChanged(mapped); },
                                  Qt::QueuedConnection);
    }

    static void onReceive(NiceAgent*, guint, guint, guint length, gchar* buffer, gpointer data)
    {
        auto* self = static_cast<Native*>(data);
        // The buffer belongs to libnice and is good only during this callback, so the bytes are
        // copied before they are queued.
        QByteArray bytes(buffer, static_cast<qsizetype>(length));
        QMetaObject::invokeMethod(self->owner, [owner = self->owner, bytes] { emit owner->datagram(bytes); },
                                  Qt::QueuedConnection);
    }
};

IceTransport::IceTransport(QObject* parent) : QObject(parent), m_native(std::make_unique<Native>())
{
    m_native->owner = this;
}

// The order matters: the loop is stopped and its thread joined first, so no callback is running
// there when the agent is taken apart; the loop and context go last because the agent still uses
// the context. Each step checks its handle, which also covers a start() that stopped halfway.
IceTransport::~IceTransport()
{
    Native& n = *m_native;
    if (n.loop) {
        // Told from inside the loop: a quit before the thread got to run the loop would be lost,
        // and the join would wait for ever (a call declined at once, on a busy machine).
        GSource* quit = g_idle_source_new();
        g_source_set_priority(quit, G_PRIORITY_HIGH);
        g_source_set_callback(quit, [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, n.loop, nullptr);
        g_source_attach(quit, n.context);
        // The context holds its own reference after the attach; this gives up ours.
        g_source_unref(quit);
        if (n.thread.joinable())
            n.thread.join();
    }
    if (n.agent) {
        g_signal_handlers_disconnect_by_data(n.agent, &n);
        // A null callback detaches onReceive, whose data pointer is about to become invalid.
        if (n.stream)
            nice_agent_attach_recv(n.agent, n.stream, 1, n.context, nullptr, nullptr);
        g_object_unref(n.agent);
    }
    if (n.loop)
        g_main_loop_unref(n.loop);
    if (n.context)
        g_main_context_unref(n.context);
}

// For "turn:host:5349?transport=udp" this yields scheme "turn", host "host" and port 5349; without
// a port it yields 3478. Outputs may already be written when the result is false, so use them only
// on true.
bool IceTransport::parseServerUrl(const QString& url, QString* scheme, QString* host, quint16* port)
{
    const qsizetype colon = url.indexOf(u':');
    // Covers both a missing colon (-1) and an empty scheme (0).
    if (colon <= 0)
        return false;
    *scheme = url.left(colon).toLower();
    QString rest = url.mid(colon + 1);
    rest = rest.section(u'?', 0, 0);
    QString hostPart = rest;
    *port = 3478;
    // An IPv6 literal contains colons itself, so a port can follow it only when it is bracketed.
    // Unbracketed text with two or more colons is taken whole as the host, with the default port.
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return false;
        hostPart = rest.mid(1, close - 1);
        const QString tail = rest.mid(close + 1);
        if (tail.startsWith(u':'))
            *port = static_cast<quint16>(tail.mid(1).toUInt());
    } else if (rest.count(u':') == 1) {
        hostPart = rest.section(u':', 0, 0);
        *port = static_cast<quint16>(rest.section(u':', 1, 1).toUInt());
    }
    *host = hostPart;
    // A port that is not a number converts to 0 and is refused here.
    return !host->isEmpty() && *port != 0;
}

// Sets up agent, signals, stream, relay and receiver in that order, then starts the thread and
// gathers. Once an agent exists, further calls change nothing and return true; new relay details
// go through setRelay().
bool IceTransport::start(const ResolvedServers& servers, bool relayOnly, const QList<QHostAddress>& localAddresses)
{
    Native& n = *m_native;
    if (n.agent)
        return true;
    n.relayOnly = relayOnly;
    // A private context keeps the agent's network work off Qt's event loop.
    n.context = g_main_context_new();
    n.loop = g_main_loop_new(n.context, FALSE);
    n.agent = nice_agent_new_full(n.context, NICE_COMPATIBILITY_RFC5245,
                                  static_cast<NiceAgentOption>(NICE_AGENT_OPTION_ICE_TRICKLE));
    if (!n.agent)
        return false;
    // With TCP off the agent gathers UDP candidates, the one transport IceCandidateLine accepts.
    g_object_set(n.agent, "upnp", FALSE, "ice-tcp", FALSE, nullptr);
    // An empty list leaves the choice of interfaces to libnice.
    for (const QHostAddress& address : localAddresses) {
        NiceAddress local;
        nice_address_init(&local);
        if (nice_address_set_from_string(&local, address.toString().toUtf8().constData()))
            nice_agent_add_local_address(n.agent, &local);
    }
    if (relayOnly)
        g_object_set(n.agent, "force-relay", TRUE, nullptr);
    if (servers.stunHost) {
        g_object_set(n.agent, "stun-server", servers.stunHost->toString().toUtf8().constData(), "stun-server-port",
                     static_cast<guint>(servers.stunPort), nullptr);
    }
    // Connected before the stream is added and gathering begins, so no early report is missed.
    g_signal_connect(n.agent, "new-candidate-full", G_CALLBACK(Native::onCandidate), &n);
    g_signal_connect(n.agent, "candidate-gathering-done", G_CALLBACK(Native::onGatheringDone), &n);
    g_signal_connect(n.agent, "component-state-changed", G_CALLBACK(Native::onStateChanged), &n);
    g_signal_connect(n.agent, "new-selected-pair-full", G_CALLBACK(Native::onSelectedPair), &n);
    // One component is enough because RTP and RTCP share it. Stream ids start at 1, so 0 means
    // failure.
    n.stream = nice_agent_add_stream(n.agent, 1);
    if (n.stream == 0)
        return false;
    nice_agent_set_stream_name(n.agent, n.stream, "audio");
    // Has to follow the stream's creation, as setRelay() returns early without one, and precede
    // gathering, or no relay candidate would be gathered.
    setRelay(servers);
    // libnice reads the sockets through this attachment, also for its connectivity checks, so it
    // must name the context that the thread below runs.
    nice_agent_attach_recv(n.agent, n.stream, 1, n.context, Native::onReceive, &n);
    // The raw pointers stay valid because the destructor joins this thread before releasing them.
    n.thread = std::thread([loop = n.loop, context = n.context] {
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
    });
    return nice_agent_gather_candidates(n.agent, n.stream);
}

void IceTransport::setRelay(const ResolvedServers& servers)
{
    Native& n = *m_native;
    if (!n.agent || !n.stream)
        return;
    // libnice adds relays to a list, so the old one is dropped first; otherwise renewed
    // credentials would sit beside expired ones. Without a TURN host the stream ends up with no
    // relay.
    nice_agent_forget_relays(n.agent, n.stream, 1);
    if (servers.turnHost) {
        nice_agent_set_relay_info(n.agent, n.stream, 1, servers.turnHost->toString().toUtf8().constData(),
                                  servers.turnPort, servers.username.toUtf8().constData(),
                                  servers.credential.toUtf8().constData(), NICE_RELAY_TYPE_TURN_UDP);
    }
}

void IceTransport::setControlling(bool controlling)
{
    // Has no effect before start(), as there is no agent yet to take the role.
    if (m_native->agent)
        g_object_set(m_native->agent, "controlling-mode", controlling ? TRUE : FALSE, nullptr);
}

QString IceTransport::localUfrag() const
{
    gchar* ufrag = nullptr;
    gchar* password = nullptr;
    QString result;
    // libnice returns both strings as copies that we own, so both are freed although one is used.
    // Without an agent they stay null, which g_free accepts, and the result is empty.
    if (m_native->agent && nice_agent_get_local_credentials(m_native->agent, m_native->stream, &ufrag, &password))
        result = QString::fromUtf8(ufrag);
    g_free(ufrag);
    g_free(password);
    return result;
}

QString IceTransport::localPassword() const
{
    gchar* ufrag = nullptr;
    gchar* password = nullptr;
    QString result;
    if (m_native->agent && nice_agent_get_local_credentials(m_native->agent, m_native->stream, &ufrag, &password))
        result = QString::fromUtf8(password);
    g_free(ufrag);
    g_free(password);
    return result;
}

QList<QString> IceTransport::localCandidates() const
{
    QList<QString> lines;
    if (!m_native->agent)
        return lines;
    // Unlike the candidate passed to onCandidate, these are copies, so the list and its elements
    // are both freed below.
    GSList* candidates = nice_agent_get_local_candidates(m_native->agent, m_native->stream, 1);
    for (GSList* item = candidates; item; item = item->next) {
        auto* candidate = static_cast<NiceCandidate*>(item->data);
        if (m_native->relayOnly && candidate->type != NICE_CANDIDATE_TYPE_RELAYED)
            continue;
        gchar* sdp = nice_agent_generate_local_candidate_sdp(m_native->agent, candidate);
        QString line = QString::fromUtf8(sdp);
        g_free(sdp);
        lines.append(line.startsWith(QLatin1String("a=")) ? line.mid(2) : line);
    }
    g_slist_free_full(candidates, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
    return lines;
}

void IceTransport::setRemoteCredentials(const QString& ufrag, const QString& password)
{
    if (m_native->agent)
        nice_agent_set_remote_credentials(m_native->agent, m_native->stream, ufrag.toUtf8().constData(),
                                          password.toUtf8().constData());
}

bool IceTransport::addRemoteCandidate(const QString& line)
{
    Native& n = *m_native;
    if (!n.agent)
        return false;
    // The libnice parser wants the attribute prefix, so callers pass the line without it, in the
    // form localCandidate emits.
    const QByteArray sdp = QByteArrayLiteral("a=") + line.toUtf8();
    NiceCandidate* candidate = nice_agent_parse_remote_candidate_sdp(n.agent, n.stream, sdp.constData());
    if (!candidate)
        return false;
    // A one-element list on the stack is enough: libnice copies the candidate, and ours is freed
    // right after.
    GSList list{candidate, nullptr};
    const int added = nice_agent_set_remote_candidates(n.agent, n.stream, 1, &list);
    nice_candidate_free(candidate);
    // The call returns the number of candidates taken, or a negative value on error, so anything
    // but 1 is a refusal.
    return added == 1;
}

void IceTransport::restart()
{
    if (!m_native->agent)
        return;
    {
        // Forgets the old pair so that its types are not reported for the new session. The lock
        // ends before the agent is called, because onSelectedPair takes the same mutex.
        const std::lock_guard lock(m_native->pairMutex);
        m_native->selectedPair.reset();
    }
    nice_agent_restart_stream(m_native->agent, m_native->stream);
}

void IceTransport::send(const QByteArray& datagram)
{
    // The result is not looked at: as with plain UDP, a datagram that cannot go out is lost and
    // repeating it is up to the layer above.
    if (m_native->agent)
        nice_agent_send(m_native->agent, m_native->stream, 1, static_cast<guint>(datagram.size()), datagram.constData());
}

std::pair<QString, QString> IceTransport::selectedPairTypes() const
{
    std::optional<std::pair<NiceCandidateType, NiceCandidateType>> pair;
    {
        const std::lock_guard lock(m_native->pairMutex);
        // Copied under the lock so that the agent's callback waits no longer than this assignment.
        pair = m_native->selectedPair;
    }
    if (!pair)
        return {};
    const auto name = [](NiceCandidateType type) {
        switch (type) {
        case NICE_CANDIDATE_TYPE_HOST: return QStringLiteral("host");
        case NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE: return QStringLiteral("srflx");
        case NICE_CANDIDATE_TYPE_PEER_REFLEXIVE: return QStringLiteral("prflx");
        case NICE_CANDIDATE_TYPE_RELAYED: return QStringLiteral("relay");
        }
        return QString();
    };
    return {name(pair->first), name(pair->second)};
}

} // namespace tessarin
