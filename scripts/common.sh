# Shared by scripts/test and scripts/run: configure and build into $build_dir.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
cache_root="${TESSARIN_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tessarin-build}"
build_dir="${TESSARIN_BUILD_DIR:-$root/build}"
build_type="${TESSARIN_BUILD_TYPE:-RelWithDebInfo}"

# Let ccache share results between checkouts in different folders (CI builds a fresh clone).
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"

configure_and_build() {
    cmake -S "$root" -B "$build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE="$build_type" \
        -DTESSARIN_SQLCIPHER_DIR="$cache_root/sqlcipher-4.5.5" "$@" >/dev/null
    cmake --build "$build_dir" --parallel "$(nproc)"
}
