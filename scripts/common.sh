# Shared by scripts/run and scripts/test.

# ccache when present and its cache folder is writable; never required.
dovra_ccache_env() {
  if ! command -v ccache >/dev/null 2>&1; then
    export DOVRA_NO_CCACHE=1
    return
  fi
  # Paths relative to the checkout, so that several work trees share hits.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
  # Debug builds record the build folder; without this every work tree misses.
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  local dir="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
  if mkdir -p "$dir" 2>/dev/null && [[ -w "$dir" ]]; then
    export CCACHE_DIR="$dir"
  elif mkdir -p "$PWD/.cache/ccache" 2>/dev/null; then
    export CCACHE_DIR="$PWD/.cache/ccache"
  else
    export DOVRA_NO_CCACHE=1
  fi
}

# The release build of scripts/run, in the folder given: tests and benchmarks
# off, as a newcomer's first command builds it. CI builds it too, so that it
# cannot break unseen.
dovra_build_release() {
  local dir="$1"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOVRA_BUILD_TESTS=OFF -DDOVRA_BUILD_BENCH=OFF
  cmake --build "$dir" ${DOVRA_JOBS:+-j "$DOVRA_JOBS"}
}
