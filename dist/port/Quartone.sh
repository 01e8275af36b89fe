#!/bin/bash

XDG_DATA_HOME=${XDG_DATA_HOME:-$HOME/.local/share}

if [ -d "/opt/system/Tools/PortMaster/" ]; then
  controlfolder="/opt/system/Tools/PortMaster"
elif [ -d "/opt/tools/PortMaster/" ]; then
  controlfolder="/opt/tools/PortMaster"
elif [ -d "$XDG_DATA_HOME/PortMaster/" ]; then
  controlfolder="$XDG_DATA_HOME/PortMaster"
else
  controlfolder="/roms/ports/PortMaster"
fi

# Starts Quartone from the front end's ports menu. With PortMaster, the game's folder is where
# its control.txt says ports go, wherever this script is; without it, the folder beside this
# script. No command substitution touches the paths, so any folder name works, even one ending
# in a newline.
if [ -f "$controlfolder/control.txt" ]; then
  # shellcheck source=/dev/null
  source "$controlfolder/control.txt"
  # shellcheck source=/dev/null
  [ -f "${controlfolder}/mod_${CFW_NAME}.txt" ] && source "${controlfolder}/mod_${CFW_NAME}.txt"
fi
case $0 in
*/*) here=${0%/*} ;;
*) here=. ;;
esac
if [ -n "${directory:-}" ] && [ -d "/$directory/ports/quartone" ]; then
  GAMEDIR="/$directory/ports/quartone"
else
  GAMEDIR="$here/quartone"
fi

: >"$GAMEDIR/log.txt" && exec > >(tee "$GAMEDIR/log.txt") 2>&1
cd "$GAMEDIR" || exit 1
GAMEDIR=$PWD
command -v get_controls >/dev/null && get_controls

# The program for the firmware's userland: PortMaster names it; else the kernel's machine.
arch=${DEVICE_ARCH:-$(uname -m)}
case $arch in
aarch64 | arm64) arch=aarch64 ;;
armhf | armv7l | armv8l) arch=armhf ;;
*)
  echo "Quartone runs on aarch64 and 32-bit ARM (armhf) handhelds, not on $arch."
  exit 1
  ;;
esac

# Unzipping may have dropped the program's exec bit.
$ESUDO chmod +x "$GAMEDIR/quartone.$arch"
# sdl12-compat, which firmwares lack, over the firmware's SDL2; the pad as SDL2 maps it, face
# buttons by where they sit.
export LD_LIBRARY_PATH="$GAMEDIR/libs.$arch${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
[ -n "${sdl_controllerconfig:-}" ] && export SDL_GAMECONTROLLERCONFIG="$sdl_controllerconfig"
export SDL12COMPAT_USE_GAME_CONTROLLERS=1

# The hotkey exit (Select+Start) only: the game reads the pad itself, so no key is mapped.
if [ -n "${GPTOKEYB:-}" ]; then
  $GPTOKEYB "quartone.$arch" &
fi
command -v pm_platform_helper >/dev/null && pm_platform_helper "$GAMEDIR/quartone.$arch"

"./quartone.$arch"
status=$?

command -v pm_finish >/dev/null && pm_finish
exit $status
