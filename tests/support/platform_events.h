// Events pushed to SDL for the tests of the platform layers: keys, and a pad's buttons through
// platform_poll_event against each layer's pad table.
#pragma once

#include "platform/platform.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

// Pushes the key event `type` (SDL_KEYDOWN or SDL_KEYUP) of `key`.
inline void push_key(Uint8 type, SDLKey key) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
}

// Each case is a pad button by SDL's number and the handheld's button its press and release must
// arrive as, or -1 for a button whose press and release are dropped. Each button is pressed and
// released at once: both arrive in one round of polls, as they came.
inline void expect_pad_buttons(const std::vector<std::pair<Uint8, int>> &cases) {
    for (const auto &[pad, button] : cases) {
        for (Uint8 type : {SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.jbutton.type = type;
            e.jbutton.button = pad;
            e.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            ASSERT_EQ(SDL_PushEvent(&e), 0);
        }
        SDL_Event e;
        if (button >= 0) {
            for (Uint8 type : {SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP}) {
                ASSERT_EQ(platform_poll_event(&e), 1) << int(pad);
                EXPECT_EQ(e.type, type) << int(pad);
                EXPECT_EQ(e.jbutton.which, 0) << int(pad);
                EXPECT_EQ(e.jbutton.button, button) << int(pad);
            }
        }
        EXPECT_EQ(platform_poll_event(&e), 0) << int(pad);
    }
}
