// The best game, kept for each user where the game has a window or a handheld's firmware under
// it (platform_desktop, platform_handheld_linux): the longest sequence repeated in full, 0 to 99,
// as one line of digits in "best" under $XDG_DATA_HOME/quartone/ (~/.local/share/quartone/ when
// XDG_DATA_HOME is not an absolute path). A file that cannot be read as that, or a folder that
// cannot be written, costs one line on standard error and nothing else: play goes on, and no
// other file is touched.
#pragma once

// The best game so far, read from its file on the first call: 0 when there is none, or when it
// cannot be read.
int best_game();

// A game has ended with `score` steps repeated in full. When that beats the best, it becomes the
// best and is written to a new file in the folder (made if missing), which then replaces the old
// one, so that a reader sees the old best or the new, never part of one.
void best_game_record(int score);

// The window's title: "Quartone", or "Quartone - best N" once there is a best game.
const char *best_game_title();
