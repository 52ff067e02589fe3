#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# check_package.sh BUILD_DIR: builds the two .deb files (jrvbench, the command
# line; jrvbench-gui, the window) from an already built tree, checks their
# dependencies, unpacks them into an empty root and runs the installed program
# and window module from there. lintian --pedantic must find no error or
# warning, desktop-file-validate and appstreamcli no fault.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

(umask 022 && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
cli=$(ls "$work"/jrvbench_*.deb)
gui=$(ls "$work"/jrvbench-gui_*.deb)
version=$(dpkg-deb -f "$cli" Version)

# Dependencies found by dpkg-shlibdeps, and libpcap, which is opened at run time.
# The command line pulls in no Qt, not even through its dependencies' own.
depends=$(dpkg-deb -f "$cli" Depends)
for need in libcjson1 libc6 libstdc++6 libpcap0.8; do
  [[ $depends == *"$need"* ]] || fail "jrvbench: Depends lacks $need: $depends"
done
[[ $(dpkg-deb -f "$cli" Depends Pre-Depends Recommends) != *qt* ]] || fail "jrvbench needs Qt: $depends"
# What apt would install into an empty root (an empty dpkg status) for it.
: >"$work/empty-status"
fresh_root_install() {  # fresh_root_install DEB...: the packages apt would install, one a line
  apt-get --simulate -o Dir::State::status="$work/empty-status" install "$@" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt cannot install $* into an empty root (apt-get update?)"; }
  awk '$1 == "Inst" { print $2 }' "$work/apt.log"
}
pulled=$(fresh_root_install "$cli")
grep -qx jrvbench <<<"$pulled" || fail "apt would not install jrvbench: $pulled"
! grep -qi qt <<<"$pulled" || fail "jrvbench pulls in Qt: $(grep -i qt <<<"$pulled" | tr '\n' ' ')"

# The window package: the command line of the same version, Qt and its platform plugins.
depends=$(dpkg-deb -f "$gui" Depends)
for need in "jrvbench (= $version)" libqt6widgets6 libcjson1 libc6 qt6-qpa-plugins; do
  [[ $depends == *"$need"* ]] || fail "jrvbench-gui: Depends lacks $need: $depends"
done
[[ $(dpkg-deb -f "$gui" Source) == jrvbench ]] || fail "jrvbench-gui: no Source: jrvbench"
grep -qx jrvbench-gui <<<"$(fresh_root_install "$cli" "$gui")" || fail "apt would not install both packages"
# dpkg refuses two packages with the same file.
shared=$(comm -12 <(dpkg-deb -c "$cli" | grep -v '^d' | awk '{print $6}' | sort) \
                  <(dpkg-deb -c "$gui" | grep -v '^d' | awk '{print $6}' | sort))
[[ -z $shared ]] || fail "files in both packages: $shared"

for deb in "$cli" "$gui"; do
  lintian --pedantic --fail-on error,warning "$deb" >&2 || fail "lintian found errors or warnings in $(basename "$deb")"
done

# The command line alone first: it runs without the window package.
root=$work/root
dpkg -x "$cli" "$root"
bin=$root/usr/bin/jrvbench
[[ -x $bin ]] || fail "no usr/bin/jrvbench"
[[ $("$bin" --version) == "jrvbench $version" ]] || fail "--version"
"$bin" decode C0 00 | grep -q 'Ping消息' || fail "decode C0 00"
[[ $(readelf -d "$bin") != *libQt* ]] || fail "usr/bin/jrvbench links Qt"
# The executable needs only the C library: the C++ runtime comes with the modules.
needed=$(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | tr '\n' ' ')
[[ $needed == "libc.so.6 " ]] || fail "usr/bin/jrvbench needs more than the C library: $needed"
# Without the window's package, the window names it.
hint=$(QT_QPA_PLATFORM=offscreen "$bin" 2>&1) && fail "the window opened without its package"
[[ $hint == *"the window is not installed (it is in the package jrvbench-gui)"* ]] || fail "no hint at jrvbench-gui: $hint"
! ls "$root"/usr/lib/*/jrvbench/jrvbench_window.so 2>/dev/null || fail "jrvbench holds the window module"
dpkg -x "$gui" "$root"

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
echo "check_package: $(basename "$cli") and $(basename "$gui") install and run"
