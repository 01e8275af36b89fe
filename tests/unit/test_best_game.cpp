// The best game as a desktop keeps it: each case runs in a child of its own, as a fresh game
// would start, with XDG_DATA_HOME in a scratch folder.
#include "platform/best_game.h"
#include "platform/platform.h"
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class BestGame : public ::testing::Test {
  protected:
    ScratchDir home;
    std::string folder = home.path + "/data/quartone";
    std::string file = folder + "/best";

    // Runs `body` as a game started with XDG_DATA_HOME in the scratch folder.
    ChildResult game(const std::function<void()> &body) {
        return run_child(
            [&] {
                setenv("XDG_DATA_HOME", (home.path + "/data").c_str(), 1);
                body();
                std::exit(0);
            },
            true);
    }

    // The best that a fresh game reads, printed on standard output, and what it said.
    ChildResult read_back() {
        return game([] { std::printf("%d|%s", best_game(), best_game_title()); });
    }

    // The folder the best file lives in, without the file.
    void make_folder() {
        mkdir((home.path + "/data").c_str(), 0700);
        mkdir(folder.c_str(), 0700);
    }

    void write(const std::string &text) {
        make_folder();
        FILE *f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
};

// A game ends through main's call: a loss in a round of n steps keeps n - 1, a win 99; only a
// better game replaces the best, and the next game starts with it.
TEST_F(BestGame, KeepsTheLongestSequenceRepeatedAcrossRestarts) {
    EXPECT_EQ(read_back().out, "0|Quartone");
    struct Game {
        int32_t repeated;
        const char *best;
    };
    const Game games[] = {{6, "6"}, {3, "6"}, {0, "6"}, {11, "11"}, {99, "99"}, {12, "99"}};
    for (const Game &g : games) {
        SCOPED_TRACE(g.repeated);
        const ChildResult ended = game([&] {
            platform_progress(PROGRESS_REPEATING, 2, g.repeated + 1, -1);
            platform_progress(PROGRESS_IDLE, 2, g.repeated + 1, g.repeated);
        });
        EXPECT_EQ(ended.status, 0);
        EXPECT_EQ(ended.err, "");
        EXPECT_EQ(read_file(file), std::string(g.best) + "\n");
        EXPECT_EQ(read_back().out, std::string(g.best) + "|Quartone - best " + g.best);
    }
    // Only the best file is in the folder: the temporary ones went.
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent *entry = readdir(dir))
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    closedir(dir);
    EXPECT_EQ(names, std::vector<std::string>{"best"});
}

// Whatever lies where the best should be, the game reads 0, says why in one line, and goes on;
// a better game then replaces it, touching nothing else.
TEST_F(BestGame, DamagedOrHostileFilesCostOneLine) {
    const std::string target = home.path + "/elsewhere";
    struct Case {
        const char *name;
        std::function<void()> make;
        const char *why;
    };
    const std::vector<Case> cases = {
        {"garbage", [&] { write("twelve\n"); }, "damaged"},
        {"three digits", [&] { write("100\n"); }, "damaged"},
        {"a digit and more", [&] { write("7x"); }, "damaged"},
        {"empty", [&] { write(""); }, "damaged"},
        {"huge", [&] { write(std::string(1 << 20, '9')); }, "damaged"},
        {"a link",
         [&] {
             make_folder();
             FILE *f = std::fopen(target.c_str(), "w");
             std::fputs("42\n", f);
             std::fclose(f);
             ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
         },
         "a link, not a plain file"},
        {"a FIFO",
         [&] {
             make_folder();
             ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
         },
         "not a plain file"},
        {"a folder",
         [&] {
             make_folder();
             ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
         },
         "not a plain file"},
        {"unreadable",
         [&] {
             write("8\n");
             chmod(file.c_str(), 0);
         },
         geteuid() == 0 ? nullptr : "Permission denied"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + home.path + "/data' '" + target + "'").c_str());
        c.make();
        const ChildResult first = read_back();
        EXPECT_EQ(first.status, 0);
        if (!c.why) // root reads whatever the permissions say
            continue;
        EXPECT_EQ(first.out, "0|Quartone");
        EXPECT_EQ(first.err, "Quartone: best game not read from " + file + ": " + c.why + "\n");
        const ChildResult better = game([] { platform_progress(PROGRESS_IDLE, 1, 2, 1); });
        EXPECT_EQ(better.status, 0);
        struct stat st;
        if (std::string(c.name) == "a folder") {
            // A folder in the way cannot be replaced: said once, play goes on.
            EXPECT_NE(better.err.find("best game not kept in"), std::string::npos) << better.err;
            continue;
        }
        ASSERT_EQ(lstat(file.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(read_file(file), "1\n");
        if (std::string(c.name) == "a link") {
            EXPECT_EQ(read_file(target), "42\n");
        }
    }
}

// A folder that cannot be made or written: one line, the game plays on and keeps the best for
// its own title.
TEST_F(BestGame, AnUnwritableFolderCostsOneLine) {
    // A file where the folder should be: no user, root included, can make the folder.
    mkdir((home.path + "/data").c_str(), 0700);
    FILE *f = std::fopen(folder.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const ChildResult ended = game([] {
        platform_progress(PROGRESS_IDLE, 4, 5, 4);
        platform_progress(PROGRESS_IDLE, 9, 10, 9);
        std::printf("%s", best_game_title());
    });
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, "Quartone - best 9");
    EXPECT_EQ(ended.err, "Quartone: best game not kept in " + folder + ": Not a directory\n");
}

} // namespace
