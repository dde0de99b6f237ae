/*
 * Derives 30 digits per party by repeated SHA-512, joins two such halves into 60 digits and cuts
 * them into groups for display.
 */
#include "TessarinCore/Crypto/SafetyNumber.h"

#include "Platform/Crypto/Sha512.h"

namespace tessarin::SafetyNumber {

namespace {
constexpr int iterations = 5200;
constexpr int groupCount = 12;
constexpr int groupSize = 5;
} // namespace

QString compute(QByteArrayView signingKey, QByteArrayView agreementKey, QByteArrayView userID)
{
    QByteArray inputs;
    inputs.append(signingKey).append(agreementKey).append(userID);

    QByteArray digest = crypto::Sha512::hash(QByteArray(2, '\0') + inputs);
    // Each round hashes the previous digest together with the inputs, so the rounds must run in
    // sequence.
    for (int round = 0; round < iterations; ++round) {
        crypto::Sha512 sha;
        sha.update(digest);
        sha.update(inputs);
        digest = sha.finalize();
    }

    QString half;
    for (int g = 0; g < 6; ++g) {
        std::uint64_t value = 0;
        for (int i = 0; i < 5; ++i)
            value = (value << 8) | std::uint8_t(digest[g * 5 + i]);
        // Five digest bytes, read big-endian, give one group; a remainder of 42 becomes "00042".
        // Six groups use the first 30 of the 64 bytes.
        half += QStringLiteral("%1").arg(value % 100000, groupSize, 10, QLatin1Char('0'));
    }
    return half;
}

QString combine(const QString& a, const QString& b)
{
    return a <= b ? a + b : b + a;
}

QStringList groups(const QString& number)
{
    if (number.size() != groupCount * groupSize)
        return {};
    QStringList out;
    for (int g = 0; g < groupCount; ++g)
        out.append(number.mid(g * groupSize, groupSize));
    return out;
}

} // namespace tessarin::SafetyNumber
