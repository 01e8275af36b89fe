// The layer the core's tests run on (src/platform/platform_null.cpp): SDL as it is, and none of
// what a target adds, so that no test of the core leans on a target's joystick, memory window or
// launcher.
#include "platform/platform.h"
#include "support.h"

#include <SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

TEST(NullPlatform, NeedsOpensAndMapsNothing) {
    EXPECT_FALSE(platform_joystick_required);
    const ChildResult r = run_child([] {
        if (SDL_Init(SDL_INIT_JOYSTICK) != 0)
            std::exit(3);
        if (platform_open_joystick() != nullptr)
            std::exit(4);
        // A target's layer ends the program when the device cannot be opened.
        if (platform_map_memory("/nonexistent/quartone-mem") != nullptr)
            std::exit(5);
        platform_unmap_memory(nullptr);
        std::exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(NullPlatform, StartsNoLauncher) {
    // A launcher that would leave a mark if it ran; both calls must come back without starting it.
    ScratchDir dir;
    const std::string mark = dir.path + "/ran";
    const std::string launcher = dir.path + "/launcher";
    write_file(launcher, "#!/bin/sh\ntouch '" + mark + "'\n");
    ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
    const ChildResult r = run_child([&] {
        platform_run_launcher(launcher.c_str(), dir.path.c_str());
        platform_run_launcher_now(launcher.c_str(), dir.path.c_str());
        std::exit(7);
    });
    EXPECT_EQ(r.status, 7) << r.output;
    struct stat st;
    EXPECT_NE(stat(mark.c_str(), &st), 0) << "the launcher ran";
}

} // namespace
