#!/usr/bin/env bash
# check_package.sh BUILD_DIR: builds the .deb from an already built tree,
# unpacks it into an empty root, and runs the installed program and window
# module from there; lintian, desktop-file-validate and appstreamcli must
# find no error.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/jrvbench_*.deb)

# Dependencies found by dpkg-shlibdeps, so a fresh machine pulls in Qt and
# cJSON, and libpcap, which is opened at run time.
depends=$(dpkg-deb -f "$deb" Depends)
for need in libqt6widgets6 libcjson1 libc6 qt6-qpa-plugins libpcap0.8; do
  [[ $depends == *"$need"* ]] || fail "Depends lacks $need: $depends"
done
lintian --fail-on error "$deb" >&2 || fail "lintian found errors"

root=$work/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin/jrvbench
[[ -x $bin ]] || fail "no usr/bin/jrvbench"
[[ $("$bin" --version) == "jrvbench 2.0.0" ]] || fail "--version"
"$bin" decode C0 00 | grep -q 'Ping消息' || fail "decode C0 00"

desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.metainfo.xml >&2 || fail "appstreamcli validate"
for size in 16 24 32 48 64 128 256; do
  [[ -s $root/usr/share/icons/hicolor/${size}x${size}/apps/org.jrvbench.JrvBench.png ]] || fail "no ${size}px icon"
done
grep -q '<svg' "$root"/usr/share/icons/hicolor/scalable/apps/org.jrvbench.JrvBench.svg || fail "no SVG icon"
zcat "$root"/usr/share/man/man1/jrvbench.1.gz | grep -q 'jrvbench decode' || fail "man page lacks the subcommands"
bash -n "$root"/usr/share/bash-completion/completions/jrvbench || fail "completion is no bash"

# The completion offers every option each subcommand's help lists.
completion=$root/usr/share/bash-completion/completions/jrvbench
offers_all_of() {  # offers_all_of WHAT CASE_LABEL HELP_ARGS...: the case's options hold every option of the help
  local what=$1 label=$2 offered option
  offered=" $(awk -v start="^ *$label[)] options=" '$0 ~ start { on = 1 } on { print } on && /;;/ { exit }' "$completion" |
    tr -s ' \n"' '   ') "
  for option in $("$bin" "${@:3}" --help | sed -n 's/^ *\(-h,\)\{0,1\}\(--[a-z][a-z-]*\).*/\2/p' | sort -u); do
    [[ $offered == *" $option "* ]] || fail "completion of $what lacks $option"
  done
}
subcommands=$("$bin" --help | sed -n '/^Subcommands:/,$ s/^  \([a-z][a-z-]*\) .*/\1/p')
[[ $subcommands == *decode*fleet* ]] || fail "no subcommands in the help: $subcommands"
offered_subcommands=" $(sed -n 's/^ *local subcommands="\(.*\)"/\1/p' "$completion") "
for sub in $subcommands; do
  [[ $offered_subcommands == *" $sub "* ]] || fail "completion lacks the subcommand $sub"
  offers_all_of "$sub" "$sub" "$sub"
done
for message in connect connect-auth push save ping; do offers_all_of "encode $message" "$message" encode "$message"; done

# The window opens from the unpacked root under Xvfb (not on the offscreen
# platform a test run may name), with the module from
# there and the window class the desktop entry names.
wmclass=$(sed -n 's/^StartupWMClass=//p' "$root"/usr/share/applications/*.desktop)
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  env -u QT_QPA_PLATFORM "$1" 2>/dev/null &
  window=$!
  trap "kill $window 2>/dev/null" EXIT
  for _ in $(seq 200); do
    if xwininfo -root -tree | grep -q "(\"jrvbench\" \"$2\")"; then
      grep -q "$3/usr/lib/.*/jrvbench/jrvbench_window.so" /proc/$window/maps || { echo "module not from the root" >&2; exit 1; }
      exit 0
    fi
    kill -0 $window 2>/dev/null || { echo "the window program ended" >&2; exit 1; }
    sleep 0.05  # the X server gives no event for a new top-level window without a window manager
  done
  echo "no window of class $2" >&2
  exit 1' check "$bin" "$wmclass" "$root" || fail "the installed window did not open"
echo "check_package: $(basename "$deb") installs and runs"
