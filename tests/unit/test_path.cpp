#include "path.h"
#include "support.h"

#include <SDL.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test points the executable link at a symbolic link of its own and starts with the base
// directory unknown, as at program start.
class DataPath : public ::testing::Test {
  protected:
    ScratchDir dir;
    std::string link = dir.path + "/exe";

    void SetUp() override { forget(); }
    void TearDown() override {
        forget();
        path_exe_link = "/proc/self/exe";
    }

    static void forget() {
        std::free(path_base);
        path_base = nullptr;
    }

    // Makes the "executable" appear at `target`.
    void exe_at(const std::string &target) {
        fs::remove(link);
        fs::create_symlink(target, link);
        path_exe_link = link.c_str();
    }
};

TEST_F(DataPath, AbsoluteNameIsReturnedAsIsWithoutFindingTheBase) {
    exe_at(dir.path + "/prog");
    const char *name = "/usr/local/share/pic.png";
    EXPECT_EQ(data_path(name), name);
    EXPECT_EQ(path_base, nullptr);
}

TEST_F(DataPath, JoinsUnderTheExecutablesDirectory) {
    fs::create_directories(dir.path + "/opt/games/q");
    exe_at(dir.path + "/opt/games/q/prog");
    EXPECT_STREQ(data_path("data/g4.wav"), (dir.path + "/opt/games/q/data/g4.wav").c_str());
    EXPECT_STREQ(path_base, (dir.path + "/opt/games/q/").c_str());
    // The empty name gives the base directory alone.
    EXPECT_STREQ(data_path(""), (dir.path + "/opt/games/q/").c_str());
}

TEST_F(DataPath, SymbolicLinksAndDotsAreResolved) {
    fs::create_directories(dir.path + "/real/q");
    fs::create_directory_symlink(dir.path + "/real", dir.path + "/linked");
    exe_at(dir.path + "/linked/./q/../q/prog");
    EXPECT_STREQ(data_path("data/a3.wav"), (dir.path + "/real/q/data/a3.wav").c_str());
}

TEST_F(DataPath, ExecutableInTheRootDirectory) {
    exe_at("/prog");
    EXPECT_STREQ(data_path("data/g4.wav"), "//data/g4.wav");
    EXPECT_STREQ(path_base, "//");
}

TEST_F(DataPath, UnreadableLinkFallsBackToTheCurrentDirectory) {
    path_exe_link = "/nonexistent/quartone-exe";
    const std::string cwd = fs::canonical(fs::current_path()).string();
    EXPECT_STREQ(data_path("data/d4.wav"), (cwd + "/data/d4.wav").c_str());
}

TEST_F(DataPath, VanishedDirectoryLeavesTheNameAndRetriesLater) {
    // realpath fails: the name comes back unchanged and the base is tried again next time.
    exe_at(dir.path + "/later/prog");
    const char *name = "data/a4.wav";
    EXPECT_EQ(data_path(name), name);
    EXPECT_EQ(path_base, nullptr);
    fs::create_directory(dir.path + "/later");
    EXPECT_STREQ(data_path(name), (dir.path + "/later/data/a4.wav").c_str());
}

TEST_F(DataPath, ResultsShareOneBuffer) {
    exe_at(dir.path + "/prog");
    const char *first = data_path("data/g4.wav");
    const char *second = data_path("data/gameover.wav");
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, (dir.path + "/data/gameover.wav").c_str());
}

TEST_F(DataPath, JoinLongerThanTheBufferIsRefusedNamingTheFile) {
    // Build a real directory whose canonical path leaves exactly `room` characters for the name.
    std::string deep = dir.path;
    while (deep.size() < PATH_JOIN_MAX - 300)
        deep += "/" + std::string(200, 'd');
    const size_t room = 40;
    deep += "/" + std::string(PATH_JOIN_MAX - room - deep.size() - 2, 'e');
    fs::create_directories(deep);
    exe_at(deep + "/prog");

    const std::string fits(room, 'f');
    const char *joined = data_path(fits.c_str());
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(std::string(joined), deep + "/" + fits);
    EXPECT_EQ(std::string(joined).size(), PATH_JOIN_MAX);

    const std::string too_long = "data/" + std::string(room - 4, 'g');
    SDL_ClearError();
    errno = 0;
    EXPECT_EQ(data_path(too_long.c_str()), nullptr);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_NE(std::string(SDL_GetError()).find("data/ggg"), std::string::npos) << SDL_GetError();
    // The buffer still holds the last good join: nothing was written past or into it.
    EXPECT_EQ(std::string(path_buffer), deep + "/" + fits);
}

// Only regular files are opened, and nothing waits: a named pipe without a writer would hold a
// plain open for ever. A directory or device is no data file either; a missing file fails as
// SDL_RWFromFile fails, with the system's error number.
TEST(DataOpen, OpensRegularFilesOnlyWithoutWaiting) {
    ScratchDir dir;
    write_file(dir.path + "/file", "x");
    ASSERT_EQ(mkfifo((dir.path + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir.path + "/dir").c_str(), 0700), 0);
    ASSERT_EQ(symlink((dir.path + "/pipe").c_str(), (dir.path + "/link").c_str()), 0);
    const struct {
        const char *entry;
        const char *error; // null: opened
        int error_number;
    } cases[] = {{"file", nullptr, 0},
                 {"missing", "Couldn't open <path>", ENOENT},
                 {"pipe", "data/x.wav is not a regular file", 0},
                 {"dir", "data/x.wav is not a regular file", 0},
                 {"link", "data/x.wav is not a regular file", 0},
                 {"/dev/null", "data/x.wav is not a regular file", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string path = c.entry[0] == '/' ? c.entry : dir.path + "/" + c.entry;
        SDL_SetError("before");
        errno = EINTR;
        SDL_RWops *rw = data_open(path.c_str(), "data/x.wav");
        if (!c.error) {
            ASSERT_NE(rw, nullptr);
            char byte = 0;
            EXPECT_EQ(SDL_RWread(rw, &byte, 1, 1), 1);
            EXPECT_EQ(byte, 'x');
            EXPECT_EQ(SDL_RWread(rw, &byte, 1, 1), 0);
            SDL_RWclose(rw);
            continue;
        }
        EXPECT_EQ(rw, nullptr);
        std::string want = c.error;
        if (want.find("<path>") != std::string::npos)
            want.replace(want.find("<path>"), 6, path);
        EXPECT_EQ(SDL_GetError(), want);
        EXPECT_EQ(errno, c.error_number);
    }
}

} // namespace
