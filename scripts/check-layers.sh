#!/bin/sh
# Fails, naming file and line, when a folder includes one above it or when
# anything below ui/ includes a widget header. The layers, lowest first:
#   base -> search -> epub -> route -> pages, reflow -> engine -> cli, ui
# (a folder includes only its own and lower ones; pages and reflow, one route
# each, not each other, nor cli and ui);
# tools/mobi2html includes none of ours, tools/fitpictures base only, and no
# folder includes a tool's code (each tool is a program of its own).
# Usage: check-layers.sh [QT_HEADER_DIR]   (the folder holding QtWidgets/)
set -eu
cd "$(dirname "$0")/.."
# Without one, Qt's header folder of this machine's architecture.
qt_headers=${1:-$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || true)}
[ -n "$qt_headers" ] || qt_headers=/usr/include/$(gcc -dumpmachine 2>/dev/null)/qt6

rank() {
    case $1 in
    base) echo 0 ;; search) echo 1 ;; epub) echo 2 ;; route) echo 3 ;; pages | reflow) echo 4 ;;
    engine) echo 5 ;; cli | ui) echo 6 ;; *) echo -1 ;;
    esac
}

# Every header of the widget modules, one name a line (QWidget, QtWidgets...).
widgets=$(mktemp)
trap 'rm -f "$widgets"' EXIT
for dir in "$qt_headers"/Qt*Widgets; do
    [ -d "$dir" ] || continue
    basename "$dir"
    ls "$dir"
done | grep '^Q' | grep -v '\.h$' | sort -u >"$widgets"
if [ ! -s "$widgets" ]; then
    # No widget headers installed: the names a converter's window would use.
    printf '%s\n' QtWidgets QWidget QApplication QMainWindow QDialog QAbstractButton QPushButton \
        QMessageBox QFileDialog QLabel QProgressBar QListView QTableView QTreeView >"$widgets"
fi

bad=0
report() {
    echo "check-layers: $1" >&2
    bad=1
}

for folder in base search epub route pages reflow engine cli ui tools/mobi2html tools/fitpictures; do
    [ -d "$folder" ] || continue
    files=$(find "$folder" -name '*.cpp' -o -name '*.h' -o -name '*.c')
    [ -n "$files" ] || continue
    own=$(rank "$folder")
    # file:line:#include "x/y.h"  or  <x/y>
    grep -Hn '^[[:space:]]*#[[:space:]]*include' $files | while IFS= read -r hit; do
        where=$(echo "$hit" | cut -d: -f1,2)
        target=$(echo "$hit" | sed -n 's/.*#[[:space:]]*include[[:space:]]*[<"]\([^>"]*\)[>"].*/\1/p')
        [ -n "$target" ] || continue
        top=${target%%/*}
        last=${target##*/}
        case $target in tools/*/*) top=tools/$(echo "$target" | cut -d/ -f2) ;; esac
        if [ "$folder" != ui ] && { grep -qx "$top" "$widgets" || grep -qx "$last" "$widgets"; }; then
            echo "$where includes the widget header <$target>"
            continue
        fi
        [ "$top" != "$target" ] || continue # no folder: a system or local header
        case $top in
        tools/*)
            [ "$top" = "$folder" ] || echo "$where includes $target: a tool is a program of its own"
            continue
            ;;
        esac
        theirs=$(rank "$top")
        [ "$theirs" -ge 0 ] || continue
        if [ "$folder" = tools/mobi2html ]; then
            echo "$where includes $target: mobi2html includes none of ours"
        elif [ "$folder" = tools/fitpictures ]; then
            [ "$top" = base ] || echo "$where includes $target: fitpictures includes only base"
        elif [ "$theirs" -gt "$own" ] || { [ "$theirs" -eq "$own" ] && [ "$top" != "$folder" ]; }; then
            echo "$where ($folder) includes $target, which is above it"
        fi
    done
done >"$widgets.out"
if [ -s "$widgets.out" ]; then
    while IFS= read -r line; do report "$line"; done <"$widgets.out"
fi
rm -f "$widgets.out"
[ "$bad" -eq 0 ] || exit 1
echo "check-layers: every include runs one way"
