#!/bin/bash
# Starts Quartone on an ARM Linux handheld, from the ports menu of its front end. This script sits
# beside the folder quartone/, which holds a program for each ARM architecture, the game's data/
# and the libraries a firmware may lack (libs.<arch>/).
#
# When PortMaster is installed its control.txt is read, as every port does: it names the device's
# game-controller mapping (sdl_controllerconfig) and the command that hands the display back to
# the front end (pm_finish). The game reads the pad itself through SDL's game-controller mapping,
# so no pad-to-key helper is started.

here=$(cd "$(dirname "$0")" && pwd)
GAMEDIR="$here/quartone"

XDG_DATA_HOME=${XDG_DATA_HOME:-$HOME/.local/share}
for controlfolder in /opt/system/Tools/PortMaster /opt/tools/PortMaster \
    "$XDG_DATA_HOME/PortMaster" "$here/PortMaster"; do
    [ -f "$controlfolder/control.txt" ] && break
done
if [ -f "$controlfolder/control.txt" ]; then
    # shellcheck disable=SC1090,SC1091 # the device's own files
    source "$controlfolder/control.txt"
    # shellcheck disable=SC1090
    [ -f "$controlfolder/mod_${CFW_NAME}.txt" ] && source "$controlfolder/mod_${CFW_NAME}.txt"
    get_controls
fi

# The program for this CPU.
case $(uname -m) in
aarch64 | arm64) arch=aarch64 ;;
armv7l | armv8l | armhf) arch=armhf ;;
*)
    echo "Quartone: this port runs on aarch64 and 32-bit ARM (armv7l) handhelds, not on $(uname -m)." >&2
    exit 1
    ;;
esac

cd "$GAMEDIR" || exit 1
# What the game prints goes to log.txt, for a player to send with a report.
exec >"$GAMEDIR/log.txt" 2>&1

# sdl12-compat and SDL_image 1.2, where the firmware lacks them; SDL2 is the firmware's. The pad
# reaches the game as SDL2 maps it: face buttons by position, whatever the device numbers them.
export LD_LIBRARY_PATH="$GAMEDIR/libs.$arch${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
[ -n "${sdl_controllerconfig:-}" ] && export SDL_GAMECONTROLLERCONFIG="$sdl_controllerconfig"
export SDL12COMPAT_USE_GAME_CONTROLLERS=1

"./quartone.$arch"
status=$?

# Back to the front end.
if command -v pm_finish >/dev/null 2>&1; then
    pm_finish
fi
exit $status
