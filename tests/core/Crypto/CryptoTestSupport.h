#pragma once

#include "TessarinCore/Protocol/ProtoError.h"
#include "tests/core/HexBytes.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tessarin::test {

// The error a call throws, or nothing when it throws none.
template <typename Error>
std::optional<Error> thrown(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace tessarin::test
