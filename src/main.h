// The application shell: start-up, the main loop and the two exit handlers that close the
// joystick and hand the console back to the launcher.
#pragma once

#include <SDL.h>
#include <stdint.h>

// Joystick 0, opened at start-up (null on a desktop without a gamepad).
extern SDL_Joystick *joystick;
// The 64 KiB memory window mapped at start-up; unmapped by main_exit_to_menu.
extern void *mem_map;

// Exit handler, registered first and so run last: unmaps the memory window and replaces the
// process with the launcher. Returns only when there is no launcher or it cannot be started.
void main_exit_to_menu();

// Exit handler: closes joystick 0.
void main_close_joystick();
