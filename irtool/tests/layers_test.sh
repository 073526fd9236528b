#!/usr/bin/env bash
# The tool's layers call downward only: no file includes a header of a
# layer above its own. From the bottom: the small utilities at the top of
# the tool's folder, files/, show/, and last the command registry with
# commands/ and the workbench (serve/).
#
#   layers_test.sh TOOL-FOLDER
. "$(dirname "$0")/../../tests/shell/helpers.sh"
tool=$1
for room in files show commands; do
    [ -d "$tool/$room" ] || die "$tool: no $room/ folder"
done

registry='commands\.h|tool\.h|command_docs\.h'

# check LAYER ABOVE FILES...: FILES include no header that ABOVE matches.
check() {
    local layer=$1 above=$2 found
    shift 2
    found=$(grep -HnE "^#include \"($above)\"" "$@")
    [ -z "$found" ] || fail "$layer: a header of a layer above: $found"
}

utilities=()
for file in "$tool"/*.cpp "$tool"/*.h; do
    case ${file##*/} in
        tool.* | commands.* | command_docs.* | main.cpp) ;;
        *) utilities+=("$file") ;;
    esac
done
check "the utilities" "(files|show|commands|serve)/.*|$registry" "${utilities[@]}"
check "files/" "(show|commands|serve)/.*|$registry" "$tool"/files/*
check "show/" "(commands|serve)/.*|$registry" "$tool"/show/*
finish
