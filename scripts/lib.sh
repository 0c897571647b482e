# Shared by scripts/run and scripts/test: configure and build into build/ (or $VELARIN_BUILD_DIR).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VELARIN_BUILD_DIR:-$root/build}"

# Qt wants a private runtime folder; headless machines often have none.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  export XDG_RUNTIME_DIR="${TMPDIR:-/tmp}/velarin-runtime-$(id -u)"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
fi

configure_and_build() {
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake -S "$root" -B "$build" -G Ninja -DVELARIN_WERROR="$werror" >/dev/null
  cmake --build "$build" "$@"
}
