# Shared by scripts/test and scripts/run: configure and build into $build_dir.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
cache_root="${TESSARIN_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tessarin-build}"
build_type="${TESSARIN_BUILD_TYPE:-RelWithDebInfo}"
extra_cmake_args=()
build_targets=()
# Parallel jobs for the build and the tests (several checkouts may share one machine).
jobs="${TESSARIN_JOBS:-$(nproc)}"
if [ "${TESSARIN_SANITIZE:-0}" = 1 ]; then
    # The instrumented build, in a folder of its own: clang with AddressSanitizer,
    # UndefinedBehaviorSanitizer and the fuzzer's coverage. It runs every test but the screens,
    # and scripts/fuzz runs its fuzz targets.
    build_dir="${TESSARIN_BUILD_DIR:-$root/build-asan}"
    extra_cmake_args+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                       -DTESSARIN_SANITIZE=ON -DTESSARIN_FUZZ=ON -DTESSARIN_SCREENS=OFF)
    # The slow unwinder follows allocations through system libraries built without frame
    # pointers, so a leak report names who allocated and the suppressions can be narrow. It runs
    # on every allocation and costs per frame: twelve frames reach past the suppressed libraries
    # and run the suite twice as fast as the default thirty.
    # The leak checker's stop-the-world tracer read a stale dynamic-TLS entry of a library loaded
    # while a video was probed and died at exit ("Tracer caught signal 11") in about one run of
    # six; without intercepting __tls_get_addr it keeps no such list.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0:malloc_context_size=12:intercept_tls_get_addr=0}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
    # This folder used to hold a GCC build; a folder cannot switch compilers in place.
    if [ -f "$build_dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++$' "$build_dir/CMakeCache.txt"; then
        rm -rf "$build_dir/CMakeCache.txt" "$build_dir/CMakeFiles"
    fi
else
    build_dir="${TESSARIN_BUILD_DIR:-$root/build}"
fi
if [ "${CI:-}" = true ]; then
    # CI builds from scratch, where batches of files compile in about half the time.
    extra_cmake_args+=(-DTESSARIN_UNITY_LIBRARIES=ON)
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
