/*
 * Turns one candidate attribute into a typed record, or throws CallMediaError at the first field
 * that does not fit. The line is split at spaces, numbers go through a range-checked helper, and
 * the record is returned once address, type and transport have passed, so a caller does not see a
 * half-filled one.
 */
#include "Platform/CallMedia/IceCandidateLine.h"

#include "Platform/CallMedia/CallMediaError.h"

#include <QStringList>

namespace tessarin {

namespace {
// The maximum is inclusive: with 65535, "65535" passes and "65536" throws. The extra test is for a
// leading plus sign, which toULongLong would accept.
quint64 number(const QString& text, quint64 maximum, const char* what)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    if (!ok || value > maximum || text.startsWith(u'+'))
        throw CallMediaError(QStringLiteral("候选行的%1无效").arg(QString::fromLatin1(what)));
    return value;
}
} // namespace

IceCandidateLine IceCandidateLine::parse(const QString& line)
{
    QStringView text(line);
    if (text.startsWith(QLatin1String("a=")))
        text = text.mid(2);
    if (!text.startsWith(QLatin1String("candidate:")) || text.size() > 512)
        throw CallMediaError(QStringLiteral("不是候选行"));
    // Eight fields are the minimum: "typ" sits at index 6 and its value at 7. Anything after that,
    // such as a related address, is ignored.
    const QStringList fields = text.mid(10).toString().split(u' ', Qt::SkipEmptyParts);
    if (fields.size() < 8 || fields[6] != QLatin1String("typ"))
        throw CallMediaError(QStringLiteral("候选行字段不全"));
    IceCandidateLine candidate;
    candidate.foundation = fields[0];
    candidate.component = static_cast<int>(number(fields[1], 256, "组件"));
    // Lower-cased so that "UDP" passes the transport test below.
    candidate.transport = fields[2].toLower();
    candidate.priority = static_cast<quint32>(number(fields[3], 0xFFFFFFFFu, "优先级"));
    // Only literals: QHostAddress never resolves names.
    if (!candidate.address.setAddress(fields[4]) || candidate.address.isNull())
        throw CallMediaError(QStringLiteral("候选地址不是 IP 地址"));
    candidate.port = static_cast<quint16>(number(fields[5], 65535, "端口"));
    candidate.type = fields[7];
    static const QStringList types = {QStringLiteral("host"), QStringLiteral("srflx"), QStringLiteral("prflx"),
                                      QStringLiteral("relay")};
    if (!types.contains(candidate.type))
        throw CallMediaError(QStringLiteral("候选类型未知"));
    if (candidate.transport != QLatin1String("udp"))
        throw CallMediaError(QStringLiteral("候选传输不是 UDP"));
    return candidate;
}

} // namespace tessarin
