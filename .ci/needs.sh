# Sourced by the CI steps (.ci/steps.d): a part of a step that needs a tool
# the machine lacks is skipped by name, with the Debian package and the
# command that installs it; with CI=true the step fails instead, since CI
# installs every tool.
#   needs PART TOOL:PACKAGE...      true when every program is on PATH
#   needs_file PART FILE PACKAGE    true when the file (a library, a runtime) exists
# Otherwise each says "skipped: PART: ..." and is false (ends the step with CI=true).

skip_part() {
  local part=$1 what=$2 packages=$3
  case ${CI:-} in
    true | TRUE | True | 1)
      echo "failed: $part: needs $what, missing in CI, which runs every step (Debian packages: $packages)" >&2
      exit 1
      ;;
  esac
  echo "skipped: $part: needs $what; install with: sudo apt-get install $packages"
  return 1
}

needs() {
  local part=$1 tools=() packages=() pair
  shift
  for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null || { tools+=("${pair%%:*}"); packages+=("${pair#*:}"); }
  done
  [ ${#tools[@]} -eq 0 ] || skip_part "$part" "${tools[*]}" "${packages[*]}"
}

needs_file() {
  [ -n "$2" ] && [ -e "$2" ] || skip_part "$1" "${2:-a file that is not installed}" "$3"
}
