/*
 * Checks how a WebRTC statistics report is condensed into one sample of call figures, and how the
 * encryption suite named in such samples is accepted or rejected. The helpers build report entries
 * that refer to each other by ID, as real reports do: a transport names a candidate pair, and the
 * pair names its local and remote candidates. The suite check keeps state between samples, so the
 * order in which samples reach it matters.
 */
#include "Platform/CallMedia/CallStatsReport.h"

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

using Statistic = CallStatsReport::Statistic;

// The remote candidate R is built with the local type as well and must still be found, so the
// lookup has to go by ID and not by entry type.
Statistic candidate(const QString& id, const QString& type)
{
    return {id, QStringLiteral("local-candidate"), {{QStringLiteral("candidateType"), type}}};
}

// The round trip time is given in seconds and the sample holds milliseconds: 0.125 becomes 125.
// Candidates are found only if their IDs are L and R.
Statistic pair(const QString& id, bool selected, double rtt)
{
    return {id, QStringLiteral("candidate-pair"),
            {{QStringLiteral("selected"), selected}, {QStringLiteral("localCandidateId"), QStringLiteral("L")},
             {QStringLiteral("remoteCandidateId"), QStringLiteral("R")},
             {QStringLiteral("currentRoundTripTime"), rtt}}};
}

Statistic transport(const QString& pairId, const QString& cipher)
{
    return {QStringLiteral("T"), QStringLiteral("transport"),
            {{QStringLiteral("selectedCandidatePairId"), pairId}, {QStringLiteral("srtpCipher"), cipher}}};
}

// The ID contains the received count, which keeps the audio and video entries apart as in95 and
// in50.
Statistic inbound(const char* kindKey, const char* kind, double lost, double received)
{
    return {QStringLiteral("in%1").arg(received), QStringLiteral("inbound-rtp"),
            {{QString::fromLatin1(kindKey), QString::fromLatin1(kind)}, {QStringLiteral("packetsLost"), lost},
             {QStringLiteral("packetsReceived"), received}}};
}

TEST(CallMediaStatsTest, ReportsCondenseToOneSample)
{
    struct Case {
        const char* what;
        QList<Statistic> report;
        CallMediaStats expected;
    };
    // Loss is lost / (lost + received): 5 / (5 + 95) gives 5 percent. The video entry with 50 lost
    // and 50 received must not count; with it the result would be 55 of 200.
    CallMediaStats full;
    full.rttMs = 125;
    full.packetLossPercent = 5;
    full.usingRelay = true;
    full.srtpCipher = QStringLiteral("AEAD_AES_128_GCM");
    full.receivedAudioPackets = 95;
    full.sentAudioPackets = 40;
    full.localCandidateType = QStringLiteral("relay");
    full.remoteCandidateType = QStringLiteral("host");

    CallMediaStats noTransport;
    noTransport.rttMs = 125;
    noTransport.usingRelay = false;
    noTransport.localCandidateType = QStringLiteral("host");
    noTransport.remoteCandidateType = QStringLiteral("srflx");

    // The remote type stays empty because an unknown type name is left out instead of being passed
    // on; the other figures are unaffected.
    CallMediaStats oddType;
    oddType.rttMs = 125;
    oddType.usingRelay = false;
    oddType.localCandidateType = QStringLiteral("host");

    // The suite comes from the transport entry, so it is reported even when no candidate pair can
    // be found.
    CallMediaStats onlyCipher;
    onlyCipher.srtpCipher = QStringLiteral("X");

    // In the full report the pair is not marked as selected, so the choice must come from the
    // transport. If the transport is absent or names a pair that doesn't exist, the pair marked as
    // selected is used. If neither gives a pair, the round trip time of 1 s must not appear.
    const Case cases[] = {
        {"full report",
         {transport(QStringLiteral("P"), QStringLiteral("AEAD_AES_128_GCM")), pair(QStringLiteral("P"), false, 0.125),
          candidate(QStringLiteral("L"), QStringLiteral("relay")), candidate(QStringLiteral("R"), QStringLiteral("host")),
          inbound("kind", "audio", 5, 95), inbound("kind", "video", 50, 50),
          {QStringLiteral("out"), QStringLiteral("outbound-rtp"), {{QStringLiteral("mediaType"), QStringLiteral("audio")}, {QStringLiteral("packetsSent"), 40}}}},
         full},
        {"no transport, selected pair",
         {pair(QStringLiteral("P"), true, 0.125), candidate(QStringLiteral("L"), QStringLiteral("host")),
          candidate(QStringLiteral("R"), QStringLiteral("srflx"))},
         noTransport},
        {"transport names a missing pair",
         {transport(QStringLiteral("gone"), QStringLiteral("X")), pair(QStringLiteral("P"), true, 0.125),
          candidate(QStringLiteral("L"), QStringLiteral("host")), candidate(QStringLiteral("R"), QStringLiteral("srflx"))},
         [&] { auto s = noTransport; s.srtpCipher = QStringLiteral("X"); return s; }()},
        {"unknown candidate type",
         {pair(QStringLiteral("P"), true, 0.125), candidate(QStringLiteral("L"), QStringLiteral("host")),
          candidate(QStringLiteral("R"), QStringLiteral("weird"))},
         oddType},
        {"no pair selected", {transport(QStringLiteral("none"), QStringLiteral("X")), pair(QStringLiteral("P"), false, 1)}, onlyCipher},
        {"empty", {}, CallMediaStats{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mediaStats(CallStatsReport{c.report}), c.expected) << c.what;
}

TEST(CallMediaStatsTest, SuiteCheckRunsOnceOnTheFirstNamedSuite)
{
    struct Case {
        QString suite;
        bool accepted;
    };
    // Both spellings of the GCM suites pass, with and without the SRTP_ prefix. The lower case
    // name fails, so the comparison is case sensitive.
    const Case cases[] = {
        {QStringLiteral("SRTP_AEAD_AES_128_GCM"), true}, {QStringLiteral("AEAD_AES_256_GCM"), true},
        {QStringLiteral("AES_CM_128_HMAC_SHA1_80"), false}, {QStringLiteral("SRTP_AES128_CM_SHA1_80"), false},
        {QStringLiteral("aead_aes_128_gcm"), false},
    };
    for (const Case& c : cases) {
        // A new object for each suite, since one that has already judged a suite lets later
        // samples through.
        SrtpSuiteCheck check;
        // A sample without a suite is delivered but doesn't use up the check; otherwise an early
        // sample would let a bad suite pass unseen.
        EXPECT_EQ(check.check(CallMediaStats{}), SrtpSuiteCheck::Verdict::deliver);
        EXPECT_FALSE(check.checked());
        CallMediaStats named;
        named.srtpCipher = c.suite;
        EXPECT_EQ(check.check(named), c.accepted ? SrtpSuiteCheck::Verdict::deliver : SrtpSuiteCheck::Verdict::reject)
            << c.suite.toStdString();
        // Not repeated on later samples.
        EXPECT_EQ(check.check(named), SrtpSuiteCheck::Verdict::deliver);
    }
}

} // namespace
} // namespace tessarin::test
