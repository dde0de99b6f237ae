#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

// Runs one decoding attempt inside a fuzz target. A decoder may refuse its input only with the
// error types it declares; any other exception is reported and aborts, so the fuzzer keeps the
// input as a crash.
namespace tessarin::fuzz {

namespace detail {
template <typename Attempt>
void expecting(Attempt& attempt)
{
    attempt();
}

template <typename First, typename... Rest, typename Attempt>
void expecting(Attempt& attempt)
{
    try {
        expecting<Rest...>(attempt);
    } catch (const First&) {
    }
}
} // namespace detail

template <typename... Errors, typename Attempt>
void decodeRejectingOnlyWith(Attempt&& attempt)
{
    try {
        detail::expecting<Errors...>(attempt);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "undeclared exception from a decoder: %s\n", error.what());
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "undeclared non-standard exception from a decoder\n");
        std::abort();
    }
}

// The decoded value, or nothing when the decoder refused the input with one of its errors.
template <typename... Errors, typename Decode>
auto accepted(Decode&& decode) -> std::optional<decltype(decode())>
{
    std::optional<decltype(decode())> value;
    decodeRejectingOnlyWith<Errors...>([&] { value.emplace(decode()); });
    return value;
}

// An invariant of an accepted input does not hold.
inline void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// The input without a copy; decoders copy what they keep.
inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace tessarin::fuzz
