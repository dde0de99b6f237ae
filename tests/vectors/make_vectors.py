#!/usr/bin/env python3
"""Computes the fixed test vectors of the cryptographic formats with an independent
implementation of the primitives (python3-cryptography on OpenSSL) and writes them as
CryptoVectors.h next to this script. Run it again only when a format deliberately changes."""

import base64
import hashlib
import os
import struct

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

# Domain-separation labels, as every device of the service spells them.
DS = {
    "deviceCert": b"Tessarin-DeviceCert\0",
    "signedPrekey": b"Tessarin-Prekey\0",
    "envelope": b"Tessarin-EnvSig\0",
    "groupOp": b"Tessarin-GroupOpSig\0",
    "post": b"Tessarin-PostSig\0",
    "comment": b"Tessarin-CommentSig\0",
    "attest": b"Tessarin-AttestSig\0",
    "body": b"Tessarin-BodyKey",
    "wrap": b"Tessarin-WrapKey",
    "push": b"Tessarin-PushKey",
    "attachment": b"Tessarin-Attach",
    "conversation": b"Tessarin-DirConv",
    "roster": b"Tessarin-Roster-v1",
    "link": b"Tessarin-LinkKey",
    "linkCode": b"Tessarin-LinkCode-v1",
    "linkHello": b"Tessarin-LinkHello-v1",
    "sync": b"Tessarin-SyncKey",
    "momentsPost": b"Tessarin-Moments-PostKey",
    "momentsComment": b"Tessarin-Moments-CommentKey",
    "momentsLike": b"Tessarin-Moments-LikeKey",
    "localDatabase": b"Tessarin-LocalDBKey",
}

RAW = dict(encoding=serialization.Encoding.Raw, format=serialization.PublicFormat.Raw)


def hkdf(ikm, salt, info, length):
    return HKDF(hashes.SHA256(), length, salt, info).derive(ikm)


def derive(ikm, salt, info):
    okm = hkdf(ikm, salt, info, 44)
    return okm[:32], okm[32:]


def seal(key, nonce, plaintext, aad):
    return ChaCha20Poly1305(key).encrypt(nonce, plaintext, aad if aad else None)


def sha256(data):
    return hashlib.sha256(data).digest()


def x_priv(name):
    return X25519PrivateKey.from_private_bytes(sha256(b"x25519 " + name))


def x_pub(priv):
    return priv.public_key().public_bytes(**RAW)


def ed_seed(name):
    return sha256(b"ed25519 " + name)


def ed_pub(seed):
    return Ed25519PrivateKey.from_private_bytes(seed).public_key().public_bytes(**RAW)


def u16(v): return struct.pack(">H", v)
def u32(v): return struct.pack(">I", v)
def u64(v): return struct.pack(">Q", v & 0xFFFFFFFFFFFFFFFF)


def b64url(data):
    return base64.urlsafe_b64encode(data).decode().rstrip("=")


out = []


def emit(name, value):
    if isinstance(value, bytes):
        value = value.hex()
    out.append((name, value))


# Fixed inputs (also spelled out in CryptoVectors.h).
user_a = bytes(range(0x10, 0x20))
user_b = bytes(range(0x80, 0x90))  # first byte above 0x7f: ids order as unsigned bytes
device = bytes(range(0x30, 0x40))
device_2 = bytes(range(0x40, 0x50))
conv = bytes(range(0x50, 0x60))
msg = bytes(range(0x60, 0x70))
message_key = bytes([0x42]) * 32
ephemeral, identity, prekey = x_priv(b"ephemeral"), x_priv(b"identity"), x_priv(b"prekey")
emit("userA", user_a)
emit("userB", user_b)
emit("device", device)
emit("device2", device_2)
emit("conversation", conv)
emit("message", msg)
emit("messageKey", message_key)
emit("ephemeralPrivate", sha256(b"x25519 ephemeral"))
emit("identityPrivate", sha256(b"x25519 identity"))
emit("prekeyPrivate", sha256(b"x25519 prekey"))

# Message header: version 1, suite 1, persistent, flags 0x01, ids, time, ephemeral key, no ext.
header = bytes([1, 1, 0, 1]) + conv + msg + user_a + device + u64(1700000000123) + x_pub(ephemeral) + u16(0)
assert len(header) == 110
emit("header", header)

# HKDF split of the 44-byte derivation.
key, nonce = derive(bytes(range(32)), DS["body"], b"context")
emit("deriveIkm", bytes(range(32)))
emit("deriveKey", key)
emit("deriveNonce", nonce)

# Body, push, wrap.
bk, bn = derive(message_key, DS["body"], header)
emit("sealedBody", seal(bk, bn, b"hello", header))
pk, pn = derive(message_key, DS["push"], header)
emit("sealedPush", seal(pk, pn, b"preview", header))
wrap_context = header + device + u32(7)
emit("wrapContext", wrap_context)
prekey_pub = X25519PublicKey.from_public_bytes(x_pub(prekey))
wrap_ikm = ephemeral.exchange(prekey_pub) + identity.exchange(prekey_pub)
emit("wrapIkm", wrap_ikm)
wk, wn = derive(wrap_ikm, DS["wrap"], wrap_context)
emit("wrapped", seal(wk, wn, message_key, header))
emit("signingInput", DS["envelope"] + header + sha256(seal(bk, bn, b"hello", header)))

# Device certificate and signed prekey.
dk_sig_seed = ed_seed(b"device signing")
dk_dh = x_priv(b"device agreement")
emit("deviceSigningSeed", dk_sig_seed)
emit("deviceAgreementPrivate", sha256(b"x25519 device agreement"))
cert_body = bytes([1]) + user_a + device + ed_pub(dk_sig_seed) + x_pub(dk_dh) + bytes([2]) + u64(1700000000000)
assert len(cert_body) == 106
emit("certSignedBytes", cert_body)
emit("prekeySignedBytes", device + u32(7) + x_pub(prekey) + u64(1700604800000))
emit("prekeyPublic", x_pub(prekey))

# Direct conversation id and roster hash.
emit("directConversation", sha256(DS["conversation"] + user_a + user_b)[:16])
members = sorted([(user_b, device), (user_a, device_2), (user_a, device)])
emit("rosterHash", sha256(DS["roster"] + u32(3) + b"".join(u + d for u, d in members)))

# Group operation: addMember of both users at epoch 1 with a placeholder signature.
payload = user_a + user_b
op_signed = bytes([1]) + conv + u32(1) + bytes([0x33]) * 32 + user_a + u64(1700000000456) + bytes([2]) + u16(len(payload)) + payload
op_wire = op_signed + bytes([0x5a]) * 64
emit("groupOpWire", op_wire)
emit("groupOpHash", sha256(op_wire))


# Safety numbers.
def half(sig, dh, uid):
    d = hashlib.sha512(b"\0\0" + sig + dh + uid).digest()
    for _ in range(5200):
        d = hashlib.sha512(d + sig + dh + uid).digest()
    return "".join("%05d" % (int.from_bytes(d[5 * g:5 * g + 5], "big") % 100000) for g in range(6))


identity_sig_a, identity_sig_b = ed_pub(ed_seed(b"identity a")), ed_pub(ed_seed(b"identity b"))
identity_dh_a, identity_dh_b = x_pub(x_priv(b"identity a")), x_pub(x_priv(b"identity b"))
emit("safetySigA", identity_sig_a)
emit("safetyDhA", identity_dh_a)
emit("safetySigB", identity_sig_b)
emit("safetyDhB", identity_dh_b)
ha, hb = half(identity_sig_a, identity_dh_a, user_a), half(identity_sig_b, identity_dh_b, user_b)
emit("safetyHalfA", ha)
emit("safetyHalfB", hb)
emit("safetyNumber", min(ha, hb) + max(ha, hb))

# Account-sync item (favorite domain, revision 5) and the local database key.
account_key = bytes([0x07]) * 32
item = bytes(range(0xa0, 0xb0))
emit("accountKey", account_key)
emit("syncItem", item)
sk, sn = derive(account_key, DS["sync"], bytes([3]) + item + u64(5))
emit("syncSealed", seal(sk, sn, b'{"x":1}', None))
emit("databaseKeyHex", hkdf(account_key, DS["localDatabase"], b"", 32))

# Device link: offer, QR text, transcript, derived key and code, sealed payload, hello session.
link_session = bytes(range(0xc0, 0xd0))
link_nonce = bytes(range(0xd0, 0xe0))
spk_sig = bytes([0x77]) * 64  # placeholder: the QR form and transcript carry it as bytes
expires = 1700604800000
offer_fields = [ed_pub(dk_sig_seed), x_pub(dk_dh), x_pub(prekey), spk_sig]
emit("linkSession", link_session)
emit("linkNonce", link_nonce)
emit("linkSpkSig", spk_sig)
emit("linkQr", ":".join(["tessarin-link", "1", link_session.hex(), device.hex()]
                         + [b64url(f) for f in offer_fields] + [str(expires), b64url(link_nonce)]))
transcript = DS["link"] + bytes([1]) + link_session + device + b"".join(offer_fields) + u64(expires) + link_nonce
assert len(transcript) == 233
emit("linkTranscript", transcript)
link_ephemeral = x_priv(b"link ephemeral")
emit("linkEphemeralPrivate", sha256(b"x25519 link ephemeral"))
secret = link_ephemeral.exchange(X25519PublicKey.from_public_bytes(x_pub(dk_dh)))
emit("linkSecret", secret)
lk, ln = derive(secret, DS["link"], device + link_nonce)
emit("linkKey", lk)
emit("linkKeyNonce", ln)
emit("linkCode", "%06d" % (int.from_bytes(hkdf(secret, DS["linkCode"], link_nonce, 4), "big") % 1000000))
# A nonce whose code is below 1000: the code keeps its leading zeros.
zero_nonce = bytes([877 % 256, 877 // 256]) * 8
emit("linkZeroNonce", zero_nonce)
emit("linkZeroCode", "%06d" % (int.from_bytes(hkdf(secret, DS["linkCode"], zero_nonce, 4), "big") % 1000000))
emit("linkSealed", x_pub(link_ephemeral) + seal(lk, ln, b"account hand-over", transcript))
emit("linkHelloSession", sha256(DS["linkHello"] + link_session)[:16])

# Attachment blob chunk 1 of 2.
blob = bytes(range(0xe0, 0xf0))
blob_key = bytes([0x09]) * 32
prefix = bytes([1, 2, 3, 4])
emit("blobID", blob)
emit("blobKey", blob_key)
aad = DS["attachment"] + blob + u32(1) + u32(2) + bytes([1])
emit("blobChunkAad", aad)
emit("blobChunkSealed", seal(blob_key, prefix + u64(1), b"abc", aad))

# Moments: headers, sealed items and the attestation message.
post = bytes(range(0xf0, 0x100))
comment = bytes(range(0x70, 0x80))
epoch_key = bytes([0x0e]) * 32
emit("post", post)
emit("comment", comment)
emit("epochKey", epoch_key)
post_header = bytes([1, 1]) + post + user_a + u32(5) + u64(1700000000123) + bytes([0]) + u16(5) + bytes([1, 0, 2, 0xaa, 0xbb])
emit("postHeader", post_header)
comment_header = bytes([1]) + comment + post + user_a + user_b + u32(5) + u64(1700000000789) + bytes(16)
assert len(comment_header) == 93
emit("commentHeader", comment_header)
mk, mn = derive(epoch_key, DS["momentsPost"], post + user_a)
emit("postSealed", seal(mk, mn, b'{"t":"hi"}', post_header))
ck, cn = derive(epoch_key, DS["momentsComment"], post + comment + user_b)
emit("commentSealed", seal(ck, cn, b'{"t":"ok"}', comment_header))
lk2, ln2 = derive(epoch_key, DS["momentsLike"], post + user_b)
emit("likeSealed", seal(lk2, ln2, b"1", None))
comment_signature = bytes([0x66]) * 64
emit("commentSignature", comment_signature)
emit("attestationBytes", DS["attest"] + comment + user_b + sha256(comment_signature))
emit("postSigningInput", DS["post"] + post_header + sha256(seal(mk, mn, b'{"t":"hi"}', post_header)))

lines = ["#pragma once", "",
         "// Written by tests/vectors/make_vectors.py from an independent implementation of the",
         "// primitives; do not edit by hand.", "", "namespace tessarin::vectors {", ""]
for name, value in out:
    lines.append('inline constexpr const char* %s = "%s";' % (name, value))
lines += ["", "} // namespace tessarin::vectors", ""]
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "CryptoVectors.h"), "w") as f:
    f.write("\n".join(lines))
