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
