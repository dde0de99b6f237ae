#pragma once

#include "TessarinCore/Protocol/ProtoError.h"
#include "tests/core/HexBytes.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <functional>

namespace tessarin::test {

inline QByteArray repeated(const char* twoDigits, int count)
{
    return hex(twoDigits).repeated(count);
}

// Runs body and checks that it throws exactly the expected ProtoError.
inline void expectProtoError(const std::function<void()>& body, const ProtoError& expected, const char* label = "")
{
    try {
        body();
        ADD_FAILURE() << "no error for " << label << ", expected " << expected.what();
    } catch (const ProtoError& error) {
        EXPECT_EQ(error, expected) << label << ": got " << error.what() << ", expected " << expected.what();
    }
}

// One malformed input and the error its decoder must throw.
struct DecodeErrorCase {
    const char* label;
    QByteArray input;
    ProtoError expected;
};

template <typename Cases, typename Decoder>
void expectDecodeErrors(const Cases& cases, Decoder decode)
{
    for (const DecodeErrorCase& c : cases)
        expectProtoError([&] { decode(c.input); }, c.expected, c.label);
}

} // namespace tessarin::test
