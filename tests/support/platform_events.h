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

// Each case is a pad button by SDL's number and the handheld's button its press must arrive as,
// or -1 for a button whose press is dropped.
inline void expect_pad_buttons(const std::vector<std::pair<Uint8, int>> &cases) {
    for (const auto &[pad, button] : cases) {
        SDL_Event e{};
        e.type = SDL_JOYBUTTONDOWN;
        e.jbutton.type = SDL_JOYBUTTONDOWN;
        e.jbutton.button = pad;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
        if (button < 0) {
            EXPECT_EQ(platform_poll_event(&e), 0) << int(pad);
        } else {
            ASSERT_EQ(platform_poll_event(&e), 1);
            EXPECT_EQ(e.jbutton.button, button) << int(pad);
        }
    }
}
