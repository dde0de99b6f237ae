#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// The 60-digit number two users compare to confirm each other's account identity keys.
namespace tessarin::SafetyNumber {

// One party's 30 digits from its identity signing and agreement public keys and user id.
QString compute(QByteArrayView signingKey, QByteArrayView agreementKey, QByteArrayView userID);
// Both halves, the smaller first, so both parties see the same number.
QString combine(const QString& a, const QString& b);
// 12 groups of 5 characters of a 60-character number; empty for any other length.
QStringList groups(const QString& number);

} // namespace tessarin::SafetyNumber
