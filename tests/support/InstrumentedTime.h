#pragma once

namespace tessarin::test {

// A bound on how long work may take, as a test asserts it. In the instrumented build everything
// runs three to five times slower (shadow memory, checks on every access, slow unwinding), and
// up to ten times on a loaded machine, so the bound is scaled there; the normal build asserts it
// as written.
constexpr double instrumentedTimeBound(double millis)
{
#if defined(__SANITIZE_ADDRESS__)
    return millis * 10;
#else
    return millis;
#endif
}

} // namespace tessarin::test
