# Shared by scripts/test and scripts/run: configure and build into $build_dir.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
cache_root="${TESSARIN_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tessarin-build}"
build_type="${TESSARIN_BUILD_TYPE:-RelWithDebInfo}"
extra_cmake_args=()
build_targets=()
# Parallel jobs for the build and the tests (several checkouts may share one machine).
jobs="${TESSARIN_JOBS:-$(nproc)}"
compiler=gcc
if [ "${TESSARIN_SANITIZE:-0}" = 1 ]; then
    # The instrumented build, in a folder of its own: GCC with AddressSanitizer and
    # UndefinedBehaviorSanitizer, screens included. GCC's, because the coroutine trap of
    # TessarinKit/Session/OffMainThread.h is GCC's own: clang's build runs that code correctly.
    build_dir="${TESSARIN_BUILD_DIR:-$root/build-asan}"
    extra_cmake_args+=(-DTESSARIN_SANITIZE=ON)
    # The default, fast unwinder: the slow one named allocations through system libraries
    # built without frame pointers but tripled the suite's CPU time; the leak suppressions are
    # written for stacks that end at the first such library.
    # The leak checker's stop-the-world tracer read a stale dynamic-TLS entry of a library loaded
    # while a video was probed and died at exit ("Tracer caught signal 11") in about one run of
    # six; without intercepting __tls_get_addr it keeps no such list.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
elif [ "${TESSARIN_FUZZ:-0}" = 1 ]; then
    # The fuzz targets need clang's libFuzzer; they cover the decoders of the lower modules only,
    # so this build has no screens and builds no tests.
    build_dir="${TESSARIN_BUILD_DIR:-$root/build-fuzz}"
    compiler=clang
    extra_cmake_args+=(-DTESSARIN_FUZZ=ON -DTESSARIN_SCREENS=OFF)
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
else
    build_dir="${TESSARIN_BUILD_DIR:-$root/build}"
fi
# A folder cannot switch compilers in place (build-asan/ held clang's build before).
if [ -f "$build_dir/CMakeCache.txt" ]; then
    cached_clang=no
    grep -q '^CMAKE_CXX_COMPILER:.*clang++$' "$build_dir/CMakeCache.txt" && cached_clang=yes
    if { [ "$compiler" = clang ] && [ $cached_clang = no ]; } || { [ "$compiler" = gcc ] && [ $cached_clang = yes ]; }; then
        rm -rf "$build_dir/CMakeCache.txt" "$build_dir/CMakeFiles"
    fi
fi
if [ "$compiler" = clang ]; then
    extra_cmake_args+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
if [ "${CI:-}" = true ]; then
    # CI builds from scratch, where batches of files compile in about half the time, and runs
    # each suite as four processes instead of one a case (see tessarin_add_test_shards).
    extra_cmake_args+=(-DTESSARIN_UNITY_LIBRARIES=ON -DTESSARIN_TEST_SHARDS="${TESSARIN_TEST_SHARDS:-4}")
    if [ "${TESSARIN_FUZZ:-0}" = 1 ]; then
        extra_cmake_args+=(-DTESSARIN_FUZZ_OPTIMIZE=OFF)
    fi
fi

# Let ccache share results between checkouts in different folders (CI builds a fresh clone).
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# Needed for ccache to cache files compiled with precompiled headers.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

configure_and_build() {
    cmake -S "$root" -B "$build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE="$build_type" \
        -DTESSARIN_SQLCIPHER_DIR="$cache_root/sqlcipher-4.5.5" -DTESSARIN_PREVIEW_WEB_DIR="$cache_root/preview-web-2" \
        "${extra_cmake_args[@]}" "$@" >/dev/null
    cmake --build "$build_dir" --parallel "$jobs" "${build_targets[@]}"
}
