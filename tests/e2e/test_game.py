"""End-to-end tests of the real game binary."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import (FRAME_SAMPLES, Assets, Game, XServer, env_path,  # noqa: E402
                     first_difference, free_lines, game_over_sound, layout, sound_files,
                     sounding_tones, stepped_sound, tone_level)
from imaging import read_png  # noqa: E402

GAME = lambda: env_path("QUARTONE_GAME")  # noqa: E731
STEPPED_GAME = lambda: env_path("QUARTONE_STEPPED_GAME")  # noqa: E731
STEPPED_LAUNCHER_GAME = lambda: env_path("QUARTONE_STEPPED_LAUNCHER_GAME")  # noqa: E731
DATA = lambda: env_path("QUARTONE_DATA")  # noqa: E731

STATE_PLAYER = 2
KEYS = ["a", "b", "x", "y"]  # lamps 0 to 3


def load_lines():
    """What the game prints while it loads: the splash, the board's images, then its sounds."""
    return (["Loading image: data/splash.png",
             "Free image: data/splash.png",
             "Loading image: data/background.png",
             "Loading sprites: data/lights.png",
             "Loading sprites: data/numbers.png"] +
            ["Loading sample: " + n for n in sound_files()])


class WindowedGame(unittest.TestCase):
    """Each test gets its own X server and a stepped game: the harness lets the game draw one
    frame at a time and reads the window between frames, so no frame goes unseen. The sound is
    stepped with the frames: `self.heard` collects the sounds the test expects, as (frame, sound),
    and `check_sound` compares them and the recording with what the game did."""

    assets = None

    @classmethod
    def setUpClass(cls):
        cls.assets = Assets(DATA())

    def setUp(self):
        self.x = XServer()
        self.addCleanup(self.x.stop)
        self.heard = []

    def start(self, exe=None, **kw):
        game = Game(exe or STEPPED_GAME(), self.x, stepped=True, **kw)
        self.addCleanup(game.close)
        game.find_window()
        return game

    def lamps(self, game):
        return game.screen().lamps(self.assets)

    def counters(self, game):
        return game.screen().counters(self.assets)

    def wait_board(self, game):
        # The splash stays ten frames; the board shows the counters 0 and 0.
        self.assertTrue(game.step_until(lambda: self.counters(game) == (0, 0), 20),
                        "the board with counters 0 and 0 never appeared")

    def watch_playback(self, game, steps):
        """Reads the lamps frame by frame until `steps` have been seen or the player's turn has
        come; returns them. Each sounds its lamp's tone from the frame in which it lights."""
        seen, last = [], None
        for _ in range(6 * steps + 12):
            lit = [i for i, on in enumerate(self.lamps(game)) if on]
            current = lit[0] if len(lit) == 1 else None
            if current is not None and current != last:
                seen.append(current)
                self.heard.append((game.report["frame"], current))
            last = current
            if len(seen) == steps or game.report["state"] == STATE_PLAYER:
                break
            game.step()
        return seen

    def wait_for_players_turn(self, game):
        # The last step goes dark; the player's turn starts after three dark frames.
        self.assertTrue(game.step_until(lambda: game.report["state"] == STATE_PLAYER, 12),
                        "the player's turn never came")
        self.assertFalse(any(self.lamps(game)))

    def press_key(self, game):
        """Presses lamps with their keys: a function of the lamp."""
        return lambda lamp: game.press(KEYS[lamp])

    def click(self, game):
        """Presses lamps by clicking them: a function of the lamp."""
        return lambda lamp: game.click(*self.assets.lamp_centres[lamp])

    def start_game(self, game, press=None):
        # Any face button starts a game: all four lamps at once, then dark, then the first step.
        (press or self.press_key(game))(0)
        game.step()
        self.assertTrue(all(self.lamps(game)), "starting a game did not light all four lamps")
        self.assertTrue(game.step_until(lambda: not any(self.lamps(game)), 5))

    def repeat(self, game, steps, press=None):
        # Presses five frames apart, so each tone ends before the next one starts; each lights
        # its lamp in the frame it lands in.
        for lamp in steps:
            (press or self.press_key(game))(lamp)
            game.step()
            lit = self.lamps(game)
            self.assertEqual([i for i, on in enumerate(lit) if on], [lamp])
            self.heard.append((game.report["frame"], lamp))
            game.step(4)

    def press_wrong(self, game, press):
        """A wrong press or click: all four lamps and the buzz."""
        press()
        game.step()
        self.assertTrue(all(self.lamps(game)), "a wrong press did not light all four lamps")
        self.heard.append((game.report["frame"], game_over_sound()))

    def check_sound(self, game):
        """After the game has ended: it started exactly the sounds the test expected, in the frames
        expected, and the recording is those sounds sample for sample, each from sample
        frame x 4410 on at the master volume of each frame, with silence everywhere else."""
        stepper = game.stepper
        self.assertEqual(stepper.started, self.heard)
        samples = game.audio()
        self.assertEqual(len(samples), (stepper.last_frame + 1) * FRAME_SAMPLES,
                         "the recording does not end with the last frame")
        want = stepped_sound(len(samples), stepper.started, stepper.volumes, self.assets.sounds)
        at = first_difference(samples, want)
        if at is not None:
            self.fail("sample %d (frame %d + %d) of the recording is %d, not %d" %
                      (at, at // FRAME_SAMPLES, at % FRAME_SAMPLES, samples[at], want[at]))
        return samples

    def quit_and_check_chain(self, game):
        game.press("Escape")
        self.assertIsNone(game.step(), "the game went on after Escape")
        self.assertEqual(game.wait(), 0)
        lines = game.stdout().splitlines()
        self.assertTrue(lines[0].startswith("Quartone"), lines[:1])
        self.assertEqual(lines[1:1 + len(load_lines())], load_lines())
        self.assertEqual(lines[-len(free_lines()):], free_lines())
        return lines


class Play(WindowedGame):
    def test_splash_then_board_then_rounds_with_tones(self):
        game = self.start()
        splash = read_png(os.path.join(DATA(), "splash.png"))
        shown = game.screen()
        same = sum(1 for y in range(0, 240, 12) for x in range(0, 320, 12)
                   if shown.at(x, y) == splash.at(x, y))
        self.assertGreater(same, 0.9 * (240 // 12) * (320 // 12), "the splash is not on screen")
        self.wait_board(game)

        self.start_game(game)
        played = []
        for round_length in (1, 2, 3, 4):
            steps = self.watch_playback(game, round_length)
            self.assertEqual(len(steps), round_length, "round %d showed %s" % (round_length, steps))
            # Every round replays the stored steps unchanged and adds one.
            self.assertEqual(steps[:-1], played)
            played = steps
            self.wait_for_players_turn(game)
            self.repeat(game, steps)
            self.assertIn(self.counters(game), ((round_length, round_length),
                                                (0, round_length + 1)),
                          "counters after round %d" % round_length)
            # The last pressed lamp stays lit until the next round's playback begins.
            self.assertTrue(game.step_until(lambda: not any(self.lamps(game)), 10))
        self.assertTrue(game.step_until(lambda: self.counters(game)[1] == 5, 30))
        self.assertEqual(self.watch_playback(game, 1), played[:1])
        self.quit_and_check_chain(game)

        # Each shown and each pressed step sounded its lamp's tone, from the frame in which its
        # lamp lit: a gap of two frames between shown steps, even between equal ones, and of one
        # frame between pressed ones.
        self.check_sound(game)
        expected = []
        for n in range(1, 5):
            expected += played[:n] + played[:n]
        self.assertEqual([sound for _, sound in self.heard], expected + played[:1])

    def test_wrong_press_ends_the_game_with_all_lamps_and_the_buzz(self):
        game = self.start()
        self.wait_board(game)
        self.start_game(game)
        step = self.watch_playback(game, 1)
        self.assertEqual(len(step), 1)
        self.wait_for_players_turn(game)
        self.press_wrong(game, lambda: game.press(KEYS[(step[0] + 1) % 4]))
        # The counters keep how far the player got: 0 of 1.
        self.assertEqual(self.counters(game), (0, 1))
        game.step(12)  # the buzz lasts a second
        self.quit_and_check_chain(game)
        # The tone, then the whole buzz, then silence.
        samples = self.check_sound(game)
        buzz = self.heard[-1][0] * FRAME_SAMPLES + len(self.assets.sounds[game_over_sound()])
        self.assertLess(buzz, len(samples))
        self.assertTrue(any(samples[buzz - 4410:buzz]), "the buzz was not heard to its end")

    def test_clicks_on_the_lamps_play_rounds_and_a_wrong_click_ends_the_game(self):
        game = self.start()
        self.wait_board(game)
        click = self.click(game)
        self.start_game(game, click)
        played = []
        for round_length in (1, 2):
            steps = self.watch_playback(game, round_length)
            self.assertEqual(len(steps), round_length, "round %d showed %s" % (round_length, steps))
            self.assertEqual(steps[:-1], played)
            played = steps
            self.wait_for_players_turn(game)
            self.repeat(game, steps, click)
            self.assertIn(self.counters(game), ((round_length, round_length),
                                                (0, round_length + 1)),
                          "counters after round %d" % round_length)
            self.assertTrue(game.step_until(lambda: not any(self.lamps(game)), 10))

        shown = self.watch_playback(game, 3)
        self.assertEqual(len(shown), 3, "round 3 showed %s" % shown)
        self.assertEqual(shown[:-1], played)
        self.wait_for_players_turn(game)
        # A click between the lamps presses nothing.
        game.click(160, 105)
        game.step()
        self.assertFalse(any(self.lamps(game)))
        self.assertEqual(game.report["state"], STATE_PLAYER)
        # A click on the wrong lamp ends the game as a wrong button does.
        self.press_wrong(game, lambda: click((shown[0] + 1) % 4))
        self.assertEqual(self.counters(game), (0, 3))
        game.step(12)  # the buzz
        self.quit_and_check_chain(game)
        # Every click's two events came in the frame that the harness counted them for.
        self.assertEqual(game.stderr(), "")
        # Each shown and each clicked step sounded its lamp's tone, in order, then the buzz.
        self.check_sound(game)
        expected = played[:1] * 2 + played * 2 + shown + [game_over_sound()]
        self.assertEqual([sound for _, sound in self.heard], expected)

    def bar_level(self, screen):
        """The volume bar's black box and level as shown: (level width, level colour)."""
        bar_x, bar_y = layout()["VOLUME_BAR_X"], layout()["VOLUME_BAR_Y"]
        self.assertEqual(screen.at(bar_x, bar_y), (0, 0, 0))
        self.assertEqual(screen.at(bar_x + layout()["VOLUME_BAR_WIDTH"] - 1,
                                   bar_y + layout()["VOLUME_BAR_HEIGHT"] - 1), (0, 0, 0))
        x, y = self.bar_level_pixel()
        width = 0
        while width < 256 and screen.at(x + width, y) != (0, 0, 0):
            width += 1
        return width, screen.at(x, y) if width else None

    @staticmethod
    def bar_level_pixel():
        """The volume bar's level at its left edge, halfway down."""
        inset = layout()["VOLUME_LEVEL_INSET"]
        return (layout()["VOLUME_BAR_X"] + inset,
                layout()["VOLUME_BAR_Y"] + inset + layout()["VOLUME_LEVEL_HEIGHT"] // 2)

    def hold(self, game, key, frames):
        game.key_down(key)
        game.step(frames)
        screen = game.screen()
        game.key_up(key)
        return screen

    def test_volume_bar_and_recorded_level(self):
        game = self.start()
        self.wait_board(game)
        # One tone at the starting volume, 128: the first step of a game.
        self.start_game(game)
        step = self.watch_playback(game, 1)
        self.wait_for_players_turn(game)

        # Volume up held to the top (26 frames from 128): the bar fills its box and turns red.
        width, colour = self.bar_level(self.hold(game, "plus", 30))
        self.assertEqual((width, colour), (256, (255, 1, 0)))
        # The same tone at full volume: the player repeats the step.
        self.repeat(game, step)
        game.step()

        # Volume down for ten frames: the level drops by 5 a frame, green to red by level.
        width, colour = self.bar_level(self.hold(game, "minus", 10))
        self.assertEqual(width, 206)
        red = (width * 255) >> 8
        self.assertEqual(colour, (red, (256 - red) & 255, 0))

        # The bar stays four frames after the release, then the board shows through.
        def bar_gone():
            shown = game.screen()
            _, y = self.bar_level_pixel()
            right_of_counters = (layout()["COUNTER_POSITION_X"]
                                 + layout()["COUNTER_CELLS"] * layout()["DIGIT_WIDTH"])
            bar_end = layout()["VOLUME_BAR_X"] + layout()["VOLUME_BAR_WIDTH"] - 1
            return all(shown.at(x, y) == self.assets.background.at(x, y)
                       for x in range(right_of_counters + 4, bar_end, 16))
        game.step(4)
        self.assertFalse(bar_gone())
        game.step()
        self.assertTrue(bar_gone())
        self.quit_and_check_chain(game)

        # The two tones in the recording: the second at twice the level of the first, at the
        # volumes the game reported for their frames. The second round's playback follows while
        # the volume falls; its tones are those the game reported starting.
        (first, _), (second, _) = self.heard
        self.assertEqual((game.stepper.volumes[first], game.stepper.volumes[second]), (128, 256))
        self.heard += game.stepper.started[2:]
        samples = self.check_sound(game)
        tone = self.assets.sounds[step[0]]
        peaks = [max(abs(v) for v in samples[f * FRAME_SAMPLES:f * FRAME_SAMPLES + len(tone)])
                 for f in (first, second)]
        self.assertEqual(peaks, [max(abs((v * 128) >> 8) for v in tone), max(abs(v) for v in tone)])
        self.assertTrue(all(abs(v) < peaks[1]
                            for v in samples[second * FRAME_SAMPLES + len(tone):]))

    def test_each_volume_tap_is_one_step(self):
        # A tap: the key goes down and up between two frames. Each one moves the volume by 5.
        game = self.start()
        self.wait_board(game)
        for key, taps, level in (("plus", 10, 178), ("minus", 3, 163), ("KP_Add", 1, 168),
                                 ("equal", 1, 173), ("KP_Subtract", 2, 163)):
            with self.subTest(key=key):
                for _ in range(taps):
                    game.press(key)
                    game.step()
                width, colour = self.bar_level(game.screen())
                self.assertEqual(width, level)
        self.quit_and_check_chain(game)


class BestGame(WindowedGame):
    def test_a_lost_game_is_kept_shown_in_the_title_and_read_at_the_next_start(self):
        home = tempfile.mkdtemp(prefix="quartone-best-")
        self.addCleanup(shutil.rmtree, home, True)
        env = {"XDG_DATA_HOME": home}
        game = self.start(extra_env=env)
        self.assertEqual(game.window_name(), "Quartone")
        self.wait_board(game)
        self.start_game(game)
        steps = self.watch_playback(game, 1)
        self.wait_for_players_turn(game)
        self.repeat(game, steps)
        steps = self.watch_playback(game, 2)
        self.wait_for_players_turn(game)
        # Round two lost at its first step: one step repeated in full.
        self.press_wrong(game, lambda: game.press(KEYS[(steps[0] + 1) % 4]))
        game.step()
        with open(os.path.join(home, "quartone", "best")) as f:
            self.assertEqual(f.read(), "1\n")
        self.assertEqual(game.window_name(), "Quartone - best 1")
        self.quit_and_check_chain(game)
        again = self.start(extra_env=env)
        self.assertEqual(again.window_name(), "Quartone - best 1")


class CommandLine(unittest.TestCase):
    """The desktop's program as a terminal user starts it."""

    def run_game(self, *args, display=True):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        if display:
            env["SDL_VIDEODRIVER"] = "dummy"
        return subprocess.run([GAME()] + list(args), env=env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=120)

    def test_help_version_and_unknown_options(self):
        for args, status, out, err in [
                (["--help"], 0, "Usage: quartone [--help | --version]", ""),
                (["--version"], 0, "quartone %s\n" % os.environ["QUARTONE_VERSION"], ""),
                (["--bogus"], 2, "", "quartone: unknown option: --bogus\nUsage: quartone"),
                (["-h", "--help"], 2, "", "quartone: unknown option: -h\n")]:
            with self.subTest(args=args):
                # Without a display too: asking for help never opens one.
                done = self.run_game(*args, display=False)
                self.assertEqual(done.returncode, status)
                self.assertTrue(done.stdout.startswith(out), done.stdout)
                self.assertTrue(done.stderr.startswith(err), done.stderr)
        usage = self.run_game("--help").stdout
        for words in ("Escape", "quit", "F11", "Left", "+ and -"):
            self.assertIn(words, usage)
        self.assertNotIn("Return", usage)

    def test_no_display_is_one_line_not_a_terminal_full_of_art(self):
        done = self.run_game(display=False)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, "")
        self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
        self.assertIn("no display", done.stderr)


class ResizedWindow(WindowedGame):
    def test_the_board_is_centred_on_black_and_clicks_follow_it(self):
        game = self.start()
        self.wait_board(game)
        self.assertEqual(game.scale, 3)  # 960x720 fits the 1280x1024 server
        # The window manager is told that the window can be resized: no fixed size in its hints.
        hints = subprocess.run(["xprop", "-id", game.window, "WM_NORMAL_HINTS"], env=game.env,
                               capture_output=True, text=True, timeout=60, check=True).stdout
        self.assertNotIn("maximum size", hints)
        # Larger: 3x with 20 and 40 pixels of black around; then smaller: 2x, 30 and 10 around.
        for width, height, scale, origin in [(1000, 800, 3, (20, 40)), (700, 500, 2, (30, 10))]:
            game.resize(width, height)
            self.assertEqual((game.scale, game.origin), (scale, origin))
            # The mode is set again within a frame or two of the resize reaching the game.
            self.assertTrue(game.step_until(lambda: self.counters(game) == (0, 0), 10),
                            "the board never appeared at %dx at %s" % (scale, origin))
            dump = game.screen().dump
            self.assertEqual((dump.width, dump.height), (width, height))
            black = (0, 0, 0)
            for x, y in [(0, 0), (origin[0] - 1, height // 2), (width // 2, origin[1] - 1),
                         (width - 1, height - 1), (width // 2, height - origin[1])]:
                self.assertEqual(dump.at(x, y), black, "border pixel %d,%d" % (x, y))
        # A game played by clicks at the new scale and place.
        click = self.click(game)
        self.start_game(game, click)
        shown = self.watch_playback(game, 1)
        self.wait_for_players_turn(game)
        self.repeat(game, shown, click)
        self.assertIn(self.counters(game), ((1, 1), (0, 2)))


class FullScreen(WindowedGame):
    def test_f11_fills_the_display_at_the_largest_scale_and_goes_back_to_the_window(self):
        game = self.start()
        self.wait_board(game)
        game.press("F11")
        game.step()
        # The server's 1280x1024: 4x, 32 rows of black above and below the picture.
        game.full_screen, game.scale, game.origin = True, 4, (0, 32)
        self.assertTrue(game.step_until(lambda: self.counters(game) == (0, 0), 10),
                        "the board never appeared full screen")
        dump = game.screen().dump
        self.assertEqual((dump.width, dump.height), (1280, 1024))
        for x, y in [(0, 0), (640, 31), (1279, 992), (640, 1023)]:
            self.assertEqual(dump.at(x, y), (0, 0, 0), "border pixel %d,%d" % (x, y))
        # Clicks find the lamps there.
        self.start_game(game, self.click(game))
        game.press("F11")
        game.step()
        game.full_screen, game.scale, game.origin = False, 3, (0, 0)
        self.assertTrue(game.step_until(lambda: game.screen().dump.width == 960, 10),
                        "the window never came back at 3x")
        self.assertEqual(game.screen().dump.height, 720)


class DeviceSound(WindowedGame):
    """The sound as SDL's own audio thread mixes it and its disk driver records it, in real time
    beside the stepped frames: only what does not depend on how the threads are scheduled is
    checked (which tones sounded, in order, and the whole buzz at the end), not where."""

    def test_tones_and_buzz_through_the_audio_thread(self):
        game = self.start(device_sound=True)
        self.wait_board(game)
        self.start_game(game)
        shown = []
        for round_length in (1, 2):
            shown = self.watch_playback(game, round_length)
            self.assertEqual(len(shown), round_length)
            self.wait_for_players_turn(game)
            if round_length == 1:
                self.repeat(game, shown)
        self.press_wrong(game, lambda: game.press(KEYS[(shown[0] + 1) % 4]))
        game.step(14)  # the buzz lasts ten frames
        self.quit_and_check_chain(game)

        # Each frame was let go only after a frame's worth of sound had been recorded, so the
        # sounds, started at least two frames apart, are apart in the recording too.
        samples = game.audio()
        sounds, start, quiet = [], None, 0
        for i, v in enumerate(samples):
            if v:
                if start is None:
                    start = i
                quiet = 0
            elif start is not None:
                quiet += 1
                if quiet == 2048:
                    sounds.append((start, i - quiet + 1))
                    start = None
        if start is not None:
            sounds.append((start, len(samples)))
        self.assertEqual(len(sounds), 5, "the four tones and the buzz: %s" % sounds)
        tones = [sounding_tones(samples[a:b]) for a, b in sounds[:4]]
        self.assertEqual(tones, [[lamp] for lamp in shown[:1] * 2 + shown])
        # The buzz, whole, at the end: a second long and no lamp tone.
        a, b = sounds[4]
        buzz = len(self.assets.sounds[game_over_sound()])
        self.assertGreater(b - a, buzz - 4410)
        self.assertLessEqual(b - a, buzz)
        levels = [tone_level(samples, f, a + 4410, 2048) for f in (392.0, 220.0, 293.66, 440.0)]
        self.assertLess(max(levels), 0.05, "the last sound is a lamp tone, not the buzz")


class OverSDL2(WindowedGame):
    """Most current distributions ship SDL 1.2 as a layer over SDL2: the same binary runs on it."""

    def test_plays_and_ends_through_the_chain(self):
        home = tempfile.mkdtemp(prefix="quartone-best-")
        self.addCleanup(shutil.rmtree, home, True)
        os.makedirs(os.path.join(home, "quartone"))
        with open(os.path.join(home, "quartone", "best"), "w") as f:
            f.write("7\n")
        game = self.start(extra_env={"LD_LIBRARY_PATH": env_path("QUARTONE_SDL12_COMPAT"),
                                     "XDG_DATA_HOME": home})
        # The best game kept, in the title.
        self.assertEqual(game.window_name(), "Quartone - best 7")
        self.wait_board(game)
        with open("/proc/%d/maps" % game.proc.pid) as maps:
            self.assertIn("sdl12-compat/libSDL-1.2", maps.read())
        self.start_game(game)
        steps = self.watch_playback(game, 1)
        self.assertEqual(len(steps), 1)
        self.quit_and_check_chain(game)


class WindowIcon(WindowedGame):
    """The window carries the desktop's icon at 64x64 on transparency. Over SDL2 (sdl12-compat)
    it is the window's _NET_WM_ICON, which task bars and docks read; SDL 1.2 itself sets no
    _NET_WM_ICON but the icon picture and its mask in WM_HINTS."""

    ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                        "dist", "icons", "64x64", "quartone.png")

    def xprop(self, game, *args):
        return subprocess.run(["xprop", "-id", game.window] + list(args), env=game.env,
                              capture_output=True, text=True, timeout=60, check=True).stdout

    def test_over_sdl2_the_window_icon_is_the_desktop_icon(self):
        game = self.start(extra_env={"LD_LIBRARY_PATH": env_path("QUARTONE_SDL12_COMPAT")})
        self.wait_board(game)
        # The numbers themselves, not xprop's drawing of them: width, height, then 0xAARRGGBB.
        out = self.xprop(game, "-notype", "-f", "_NET_WM_ICON", "32c", " = $0+\n",
                         "_NET_WM_ICON")
        self.assertIn(" = ", out, out)
        values = [int(v) for v in out.split(" = ", 1)[1].split(",")]
        icon = read_png(self.ICON)
        self.assertEqual(values[:2], [icon.width, icon.height])
        expected = [a << 24 | r << 16 | g << 8 | b
                    for (r, g, b), a in zip(icon.pixels, icon.alpha)]
        shown = values[2:2 + len(expected)]
        self.assertEqual(len(shown), len(expected))
        differ = sum(1 for s, e in zip(shown, expected) if s != e)
        self.assertEqual(differ, 0, "%d of %d icon pixels differ" % (differ, len(expected)))
        self.assertGreater(sum(1 for v in shown if v >> 24 == 0), len(shown) // 8)
        self.quit_and_check_chain(game)

    def test_over_sdl12_the_window_hints_carry_an_icon_and_its_mask(self):
        game = self.start()
        self.wait_board(game)
        hints = self.xprop(game, "WM_HINTS")
        self.assertIn("bitmap id # to use for icon", hints)
        self.assertIn("bitmap id # of mask for icon", hints)
        self.quit_and_check_chain(game)


class NoSoundDevice(WindowedGame):
    """A desktop without a usable sound device says so in one line and plays on in silence, with
    nothing else on standard error: not the sound libraries' complaints either."""

    CASES = [
        ("no sound card", {"SDL_AUDIODRIVER": None, "AUDIODEV": "hw:99",
                           "PULSE_SERVER": "unix:/nonexistent"}),
        ("ALSA without its card", {"SDL_AUDIODRIVER": "alsa", "AUDIODEV": "hw:99"}),
        ("a disk driver that cannot write", {"SDL_DISKAUDIOFILE": "/nonexistent-dir/audio.raw"}),
        ("an unknown driver", {"SDL_AUDIODRIVER": "no-such-driver"}),
    ]

    def test_one_line_then_silent_play(self):
        for name, env in self.CASES:
            with self.subTest(name):
                game = self.start(extra_env=env)
                self.wait_board(game)
                self.start_game(game)
                self.assertEqual(len(self.watch_playback(game, 1)), 1)
                self.quit_and_check_chain(game)
                self.assertEqual(game.stderr(), "No sound device: playing without sound\n")


class Exit(unittest.TestCase):
    """How the game ends, through the exit chain, with and without a launcher."""

    def game_without(self, data_file):
        """A copy of the game beside its data without `data_file`: (directory, game)."""
        where = os.path.realpath(tempfile.mkdtemp(prefix="quartone-missing-"))
        self.addCleanup(shutil.rmtree, where)
        exe = os.path.join(where, "quartone")
        shutil.copy(GAME(), exe)
        shutil.copytree(DATA(), os.path.join(where, "data"))
        os.unlink(os.path.join(where, "data", data_file))
        return where, exe

    def run_until_board(self, exe, **kw):
        game = Game(exe, None, stepped=True, **kw)
        self.addCleanup(game.close)
        game.step(12)  # past the splash, into the main loop
        self.assertIsNotNone(game.report, "the game ended early:\n" + game.stderr())
        return game

    # Every way a game ends, each through the chain to the launcher: a key, a signal that quits, a
    # fatal signal. (name, key to press or signal to send, standard error)
    ENDINGS = [
        ("Escape", "Escape", ""),
        ("termination", signal.SIGTERM, ""),
        ("interrupt", signal.SIGINT, ""),
        ("hang-up", signal.SIGHUP, ""),
        ("CPU time limit", signal.SIGXCPU, ""),
        ("quit from the keyboard", signal.SIGQUIT, "Fatal signal: Keyboard Quit\n"),
        ("segmentation fault", signal.SIGSEGV, "Fatal signal: Segmentation Fault\n"),
        ("bad system call", signal.SIGSYS, "Fatal signal: Bad System Call\n"),
    ]

    def test_every_ending_hands_over_to_the_launcher_with_all_output_through_a_pipe(self):
        # The launcher starts in its directory with no alarm, no signal blocked and none ignored
        # (the game's own ignores, and whatever SDL or the libraries below it set, are not
        # handed on), and the game's whole output has been written before it starts.
        x = XServer()
        self.addCleanup(x.stop)
        for name, ending, err in self.ENDINGS:
            with self.subTest(name):
                log = tempfile.NamedTemporaryFile(delete=False)
                self.addCleanup(os.unlink, log.name)
                game = Game(STEPPED_LAUNCHER_GAME(), x, stdout_pipe=True, stepped=True,
                            extra_env={"QUARTONE_LAUNCHER_LOG": log.name})
                self.addCleanup(game.close)
                game.find_window()
                game.step(12)
                if isinstance(ending, str):
                    game.press(ending)
                    self.assertIsNone(game.step())
                else:
                    game.proc.send_signal(ending)
                    if not err:  # a quit, taken at the next frame's poll
                        self.assertIsNone(game.step())
                out = game.proc.stdout.read().decode()
                self.assertEqual(game.wait(), 0)
                self.assertEqual(game.stderr(), err)
                lines = out.splitlines()
                self.assertEqual(lines[-len(free_lines()) - 1:],
                                 free_lines() + ["launcher started"])
                with open(log.name) as f:
                    record = f.read().splitlines()
                self.assertEqual(record[:4], ["cwd=" + env_path("QUARTONE_LAUNCHER_DIR"),
                                              "argv[0]=" + env_path("QUARTONE_LAUNCHER"),
                                              "alarm=0", "blocked=0000000000000000"])
                self.assertIn("ignored=0000000000000000", record)

    def test_termination_signals_end_through_the_chain(self):
        # A hang-up ends the game as a termination does.
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig):
                game = self.run_until_board(STEPPED_GAME())
                game.proc.send_signal(sig)
                # The signal becomes a quit event, taken at the next frame's poll.
                self.assertIsNone(game.step())
                self.assertEqual(game.wait(), 0)
                self.assertEqual(game.stdout().splitlines()[-len(free_lines()):], free_lines())

    def test_user_signals_are_ignored(self):
        game = self.run_until_board(STEPPED_GAME())
        for sig in (signal.SIGUSR1, signal.SIGUSR2):
            game.proc.send_signal(sig)
            self.assertIsNotNone(game.step(3), "%s ended the game" % sig.name)
        game.proc.send_signal(signal.SIGTERM)
        self.assertIsNone(game.step())
        self.assertEqual(game.wait(), 0)
        self.assertEqual(game.stdout().splitlines()[-len(free_lines()):], free_lines())

    def test_closed_standard_output_changes_nothing_but_the_output(self):
        # The game piped into a program that has already ended: a quit still ends with status 0
        # through the whole chain (its lines go nowhere), and a report still reaches standard
        # error with status 1.
        game = self.run_until_board(STEPPED_GAME(), stdout_pipe=True)
        game.proc.stdout.close()
        game.proc.send_signal(signal.SIGTERM)
        self.assertIsNone(game.step())
        self.assertEqual(game.wait(), 0)
        self.assertEqual(game.stderr(), "")

        where, exe = self.game_without("g4.wav")
        game = Game(exe, None, stdout_pipe=True, extra_env={"SDL_AUDIODRIVER": "dummy"})
        self.addCleanup(game.close)
        game.proc.stdout.close()
        self.assertEqual(game.wait(), 1)
        self.assertEqual(game.stderr(),
                         "%s:src/audio:198: Couldn't open %s/data/g4.wav: "
                         "No such file or directory\n" % (exe, where))

    def test_crash_ends_through_the_chain_at_the_launcher(self):
        log = tempfile.NamedTemporaryFile(delete=False)
        self.addCleanup(os.unlink, log.name)
        for sig in (signal.SIGSEGV, signal.SIGABRT):
            with self.subTest(signal=sig):
                game = self.run_until_board(STEPPED_LAUNCHER_GAME(),
                                            extra_env={"QUARTONE_LAUNCHER_LOG": log.name})
                game.proc.send_signal(sig)
                self.assertEqual(game.wait(), 0)  # the launcher's status
                self.assertIn("Fatal signal:", game.stderr())
                self.assertEqual(game.stdout().splitlines()[-len(free_lines()) - 1:],
                                 free_lines() + ["launcher started"])
                self.assertIn("argv[0]=" + env_path("QUARTONE_LAUNCHER"), open(log.name).read())

    def test_missing_data_file_is_reported_and_the_chain_runs(self):
        # The last sound: every other file has been loaded, and is freed.
        missing = sound_files()[-1]
        where, exe = self.game_without(os.path.basename(missing))
        game = Game(exe, None, extra_env={"SDL_AUDIODRIVER": "dummy"})
        self.addCleanup(game.close)
        self.assertEqual(game.wait(), 1)
        self.assertEqual(game.stderr(),
                         "%s:src/audio:198: Couldn't open %s/%s: "
                         "No such file or directory\n" % (exe, where, missing))
        freed = [line for line in free_lines() if line != "\t" + missing]
        self.assertEqual(game.stdout().splitlines()[-len(freed):], freed)


if __name__ == "__main__":
    unittest.main()
