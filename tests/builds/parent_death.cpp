// Linked into each test build of the game that a harness drives (the stepped builds of
// stepped_clock.cpp, the scripted ones of scripted_joystick.cpp): the game is killed as soon as
// the process that started it ends, so that a harness that dies mid-run (a CTest time-out, an
// interrupted suite) leaves no game behind, running on at full speed. The game itself never does
// this.
//
// The kernel sends the signal when the thread that started the game ends, and keeps the setting
// over exec (the launcher the game ends in): the harnesses start their games from their main
// thread.
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

bool end_with_parent() {
    const pid_t parent = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        return false;
    // The parent ended before the call: the game has already been handed to another process.
    // (One that ends even before the first getppid, within the game's first milliseconds, goes
    // unseen.)
    if (getppid() != parent)
        raise(SIGKILL);
    return true;
}

// At start-up, before the game's main.
const bool armed = end_with_parent();

} // namespace
