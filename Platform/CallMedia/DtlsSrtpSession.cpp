/*
 * Runs a DTLS handshake over datagrams that the owner carries, then protects RTP and RTCP with the
 * SRTP keys it yields. OpenSSL works on two memory buffers: handleDatagram() feeds the incoming
 * one, and flush() passes the outgoing one to sendDatagram, which should be set before start().
 * When the handshake completes, finishHandshake() compares the peer's certificate with the
 * signalled fingerprint, exports the keys and creates one SRTP session for each direction. Until
 * those sessions exist, the protect and unprotect calls return nothing. A failure is final and
 * reported once through onFailed.
 */
#include "Platform/CallMedia/DtlsSrtpSession.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <srtp2/srtp.h>

#include <atomic>
#include <mutex>

namespace tessarin {

namespace {
// Read by each start(), so a change does not touch sessions already started.
std::atomic<bool> aesCmOnly{false};

void initialiseSrtp()
{
    static std::once_flag once;
    std::call_once(once, [] { srtp_init(); });
}

int acceptAnyCertificate(int, X509_STORE_CTX*)
{
    // The certificate is self-signed; it is checked against the signalled fingerprint instead.
    return 1;
}

// Gives the raw 32 bytes of the SHA-256 digest, not hex text, or an empty array when there is no
// certificate or hashing fails.
QByteArray digestOf(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

struct SrtpKeys {
    int keyLength = 16;
    int saltLength = 12;
    bool gcm = true;
};
} // namespace

struct DtlsSrtpSession::Native {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    BIO* incoming = nullptr;
    BIO* outgoing = nullptr;
    srtp_t sender = nullptr;
    srtp_t receiver = nullptr;

    // Frees whatever was created, also after a start that stopped early; the two OpenSSL calls at
    // the end accept null.
    ~Native()
    {
        if (sender)
            srtp_dealloc(sender);
        if (receiver)
            srtp_dealloc(receiver);
        if (ssl)
            SSL_free(ssl); // frees both BIOs
        if (context)
            SSL_CTX_free(context);
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

// Creates a fresh key and self-signed certificate per session, so fingerprint() can be signalled
// before start(). If either cannot be allocated, the failure surfaces in start().
DtlsSrtpSession::DtlsSrtpSession() : m_native(std::make_unique<Native>())
{
    initialiseSrtp();
    Native& n = *m_native;
    n.key = EVP_EC_gen("P-256");
    n.certificate = X509_new();
    if (!n.key || !n.certificate)
        return;
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Masking the top bit keeps the 32-bit serial number positive.
    ASN1_INTEGER_set(X509_get_serialNumber(n.certificate), static_cast<long>(serial[0] & 0x7F) << 24 | serial[1] << 16 | serial[2] << 8 | serial[3]);
    // Valid from a day ago, which tolerates a peer whose clock runs behind, until 30 days from
    // now.
    X509_gmtime_adj(X509_getm_notBefore(n.certificate), -86400);
    X509_gmtime_adj(X509_getm_notAfter(n.certificate), 30L * 86400);
    X509_NAME* name = X509_get_subject_name(n.certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("tessarin-call"), -1, -1, 0);
    X509_set_issuer_name(n.certificate, name);
    // X.509 counts versions from zero, so 2 means version 3.
    X509_set_version(n.certificate, 2);
    X509_set_pubkey(n.certificate, n.key);
    X509_sign(n.certificate, n.key, EVP_sha256());
}

DtlsSrtpSession::~DtlsSrtpSession() = default;

QByteArray DtlsSrtpSession::fingerprint() const
{
    return digestOf(m_native->certificate);
}

bool DtlsSrtpSession::isStarted() const
{
    return m_native->ssl != nullptr;
}

void DtlsSrtpSession::offerOnlyAesCmForTests(bool only)
{
    aesCmOnly = only;
}

bool DtlsSrtpSession::isDtls(const QByteArray& datagram)
{
    // The first byte tells the protocols on a shared port apart: DTLS records use 20 to 63 (22 is
    // a handshake), STUN starts with 0 to 3 and RTP or RTCP with 128 to 191.
    return !datagram.isEmpty() && static_cast<uchar>(datagram[0]) >= 20 && static_cast<uchar>(datagram[0]) <= 63;
}

void DtlsSrtpSession::start(Role role, const QByteArray& peerFingerprint)
{
    if (m_native->ssl)
        return;
    Native& n = *m_native;
    m_peerFingerprint = peerFingerprint;
    n.context = SSL_CTX_new(DTLS_method());
    if (!n.context || SSL_CTX_use_certificate(n.context, n.certificate) != 1
        || SSL_CTX_use_PrivateKey(n.context, n.key) != 1) {
        fail(QStringLiteral("DTLS 上下文无法建立"));
        return;
    }
    SSL_CTX_set_min_proto_version(n.context, DTLS1_2_VERSION);
    // The flags make a server ask for the client's certificate and refuse a client without one;
    // otherwise finishHandshake() would have nothing to compare.
    SSL_CTX_set_verify(n.context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, acceptAnyCertificate);
    // The AES-CM profile is one that isAcceptedSrtpSuite() refuses.
    const char* profiles = aesCmOnly ? "SRTP_AES128_CM_SHA1_80" : "SRTP_AEAD_AES_128_GCM:SRTP_AEAD_AES_256_GCM";
    // Unlike most OpenSSL calls, this one returns 0 on success.
    if (SSL_CTX_set_tlsext_use_srtp(n.context, profiles) != 0) {
        fail(QStringLiteral("SRTP 配置无法设置"));
        return;
    }
    n.ssl = SSL_new(n.context);
    n.incoming = BIO_new(BIO_s_mem());
    n.outgoing = BIO_new(BIO_s_mem());
    // An empty buffer then reads as "try again later" instead of end of file, so a handshake
    // waiting for the peer does not look like a broken connection.
    BIO_set_mem_eof_return(n.incoming, -1);
    BIO_set_mem_eof_return(n.outgoing, -1);
    // The SSL object owns both BIOs from here on; Native keeps plain pointers to them.
    SSL_set_bio(n.ssl, n.incoming, n.outgoing);
    // A memory BIO knows no path MTU, so OpenSSL is told not to ask and gets a fixed value.
    SSL_set_options(n.ssl, SSL_OP_NO_QUERY_MTU);
    DTLS_set_link_mtu(n.ssl, 1200);
    if (role == Role::client)
        SSL_set_connect_state(n.ssl);
    else
        SSL_set_accept_state(n.ssl);
    // The result is not needed yet: a client has now written its first message, which flush()
    // sends, and a server waits for handleDatagram().
    SSL_do_handshake(n.ssl);
    flush();
}

// Must follow each OpenSSL call that may write, since nothing else moves the output to the
// network. Without a sendDatagram callback the bytes are discarded.
void DtlsSrtpSession::flush()
{
    Native& n = *m_native;
    if (!n.outgoing)
        return;
    while (BIO_ctrl_pending(n.outgoing) > 0) {
        QByteArray datagram(static_cast<qsizetype>(BIO_ctrl_pending(n.outgoing)), '\0');
        const int read = BIO_read(n.outgoing, datagram.data(), static_cast<int>(datagram.size()));
        if (read <= 0)
            break;
        datagram.truncate(read);
        if (sendDatagram)
            sendDatagram(datagram);
    }
}

void DtlsSrtpSession::handleDatagram(const QByteArray& datagram)
{
    Native& n = *m_native;
    // Datagrams that arrive before start() or after a failure are dropped.
    if (!n.ssl || m_failed)
        return;
    BIO_write(n.incoming, datagram.constData(), static_cast<int>(datagram.size()));
    if (!m_established) {
        const int result = SSL_do_handshake(n.ssl);
        flush();
        if (result == 1) {
            finishHandshake();
        } else {
            // Wanting more input is the normal state between flights; other errors end the
            // session.
            const int error = SSL_get_error(n.ssl, result);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
                fail(QStringLiteral("DTLS 握手失败"));
        }
        // SSL_get_error also looks at the thread's error queue, so leftovers could spoil the
        // verdict on a later call.
        ERR_clear_error();
        return;
    }
    // After the handshake only alerts and retransmissions arrive; read them away.
    char sink[2048];
    while (SSL_read(n.ssl, sink, sizeof sink) > 0) {
    }
    flush();
    ERR_clear_error();
}

// The owner has to call this repeatedly during the handshake, as OpenSSL has no timer of its own
// here. It resends the last flight only when its timeout has passed.
void DtlsSrtpSession::handleTimeout()
{
    Native& n = *m_native;
    if (!n.ssl || m_established || m_failed)
        return;
    DTLSv1_handle_timeout(n.ssl);
    flush();
}

void DtlsSrtpSession::finishHandshake()
{
    Native& n = *m_native;
    X509* peer = SSL_get1_peer_certificate(n.ssl);
    const QByteArray peerDigest = digestOf(peer);
    X509_free(peer);
    // This comparison is what authenticates the peer, because the verify callback accepts every
    // certificate. An empty digest is refused on its own, so it cannot match an empty expected
    // fingerprint.
    if (peerDigest.isEmpty() || peerDigest != m_peerFingerprint) {
        fail(QStringLiteral("对端 DTLS 证书与指纹不符"));
        return;
    }
    const SRTP_PROTECTION_PROFILE* profile = SSL_get_selected_srtp_profile(n.ssl);
    if (!profile) {
        fail(QStringLiteral("未协商出 SRTP 套件"));
        return;
    }
    m_profileName = QString::fromLatin1(profile->name);
    SrtpKeys keys;
    if (profile->id == SRTP_AEAD_AES_128_GCM) {
        keys = {16, 12, true};
    } else if (profile->id == SRTP_AEAD_AES_256_GCM) {
        keys = {32, 12, true};
    } else if (profile->id == SRTP_AES128_CM_SHA1_80) {
        keys = {16, 14, false};
    } else {
        fail(QStringLiteral("SRTP 套件不受支持"));
        return;
    }
    // AES-128-GCM needs 2 * (16 + 12) = 56 bytes: client key at 0, server key at 16, client salt
    // at 32, server salt at 44. AES-256-GCM needs 88 and AES-CM 60.
    const int total = 2 * (keys.keyLength + keys.saltLength);
    QByteArray material(total, '\0');
    static const char label[] = "EXTRACTOR-dtls_srtp";
    if (SSL_export_keying_material(n.ssl, reinterpret_cast<unsigned char*>(material.data()), material.size(), label,
                                   sizeof label - 1, nullptr, 0, 0)
        != 1) {
        fail(QStringLiteral("SRTP 密钥导出失败"));
        return;
    }
    // client key, server key, client salt, server salt
    const QByteArray clientKey = material.mid(0, keys.keyLength) + material.mid(2 * keys.keyLength, keys.saltLength);
    const QByteArray serverKey = material.mid(keys.keyLength, keys.keyLength)
        + material.mid(2 * keys.keyLength + keys.saltLength, keys.saltLength);
    const bool isClient = !SSL_is_server(n.ssl);
    // Each side sends with the key of its own role and receives with the other's; swapping them
    // would make every packet fail authentication.
    const QByteArray ownKey = isClient ? clientKey : serverKey;
    const QByteArray peerKey = isClient ? serverKey : clientKey;

    // libsrtp wants key and salt as one run of bytes, which is how clientKey and serverKey were
    // joined.
    const auto makeSession = [&](const QByteArray& keyAndSalt, bool outbound, srtp_t* session) {
        srtp_policy_t policy{};
        if (keys.gcm && keys.keyLength == 16) {
            srtp_crypto_policy_set_aes_gcm_128_16_auth(&policy.rtp);
            srtp_crypto_policy_set_aes_gcm_128_16_auth(&policy.rtcp);
        } else if (keys.gcm) {
            srtp_crypto_policy_set_aes_gcm_256_16_auth(&policy.rtp);
            srtp_crypto_policy_set_aes_gcm_256_16_auth(&policy.rtcp);
        } else {
            srtp_crypto_policy_set_rtp_default(&policy.rtp);
            srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
        }
        // A wildcard policy covers whatever SSRC appears, so streams need not be announced
        // beforehand.
        policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
        policy.key = reinterpret_cast<unsigned char*>(const_cast<char*>(keyAndSalt.constData()));
        // Packets up to about 1024 behind the newest are still accepted on receipt, and
        // allow_repeat_tx lets the sender protect the same sequence number again.
        policy.window_size = 1024;
        policy.allow_repeat_tx = 1;
        return srtp_create(session, &policy) == srtp_err_status_ok;
    };
    if (!makeSession(ownKey, true, &n.sender) || !makeSession(peerKey, false, &n.receiver)) {
        fail(QStringLiteral("SRTP 会话无法建立"));
        return;
    }
    // Set only once both directions work, and before the callback, so the owner can send from
    // inside it.
    m_established = true;
    if (onEstablished)
        onEstablished();
}

void DtlsSrtpSession::fail(const QString& why)
{
    if (m_failed)
        return;
    m_failed = true;
    if (onFailed)
        onFailed(why);
}

namespace {
// Works on its own copy of the packet, since libsrtp changes the bytes in place. Empty when there
// is no session or libsrtp refuses the packet, such as a forged or repeated one.
std::optional<QByteArray> transform(srtp_t session, QByteArray packet, bool protect, bool rtcp)
{
    if (!session)
        return std::nullopt;
    int length = static_cast<int>(packet.size());
    // Protecting appends an authentication tag and, for RTCP, a 4-byte index, so room is made
    // first. length goes in as the plain size and comes back as the final one, to which the array
    // is cut.
    if (protect)
        packet.resize(packet.size() + SRTP_MAX_TRAILER_LEN + 4);
    srtp_err_status_t status;
    if (protect)
        status = rtcp ? srtp_protect_rtcp(session, packet.data(), &length) : srtp_protect(session, packet.data(), &length);
    else
        status = rtcp ? srtp_unprotect_rtcp(session, packet.data(), &length)
                      : srtp_unprotect(session, packet.data(), &length);
    if (status != srtp_err_status_ok)
        return std::nullopt;
    packet.truncate(length);
    return packet;
}
} // namespace

std::optional<QByteArray> DtlsSrtpSession::protectRtp(const QByteArray& packet)
{
    return transform(m_native->sender, packet, true, false);
}

std::optional<QByteArray> DtlsSrtpSession::protectRtcp(const QByteArray& packet)
{
    return transform(m_native->sender, packet, true, true);
}

std::optional<QByteArray> DtlsSrtpSession::unprotectRtp(const QByteArray& packet)
{
    return transform(m_native->receiver, packet, false, false);
}

std::optional<QByteArray> DtlsSrtpSession::unprotectRtcp(const QByteArray& packet)
{
    return transform(m_native->receiver, packet, false, true);
}

} // namespace tessarin
