"""Bad data files, as a player may put them on the card: each ends in its one report on standard
error, the exit handlers registered so far and the launcher, or (for files that are odd but
playable) in a game that loads, plays and still ends through the whole chain."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from badfiles import (CUT_AFTER_FMT_HEADER, ENCODINGS, GIF_BOMB, HUGE_DATA,  # noqa: E402
                      IMA_ADPCM_ALIGN_0, JPEG_START, MS_ADPCM_ALIGN_0, NO_DATA, PCM_FMT,
                      SHORT_FMT, SOUND, XPM_START, big_chunk, chunk_past_the_end, corrupt_chunk,
                      empty_chunks, fmt, header_of_14_bytes, ima_adpcm, many_chunks, ms_adpcm,
                      encoded_noise, palette_after_data, palette_beyond, pcm_align_65535, png,
                      png_chunk, png_header, riff, text_bomb, wav, with_chunks,
                      without_last_chunk, zeros_after_rows)
from harness import Game, env_path, free_lines, sound_files  # noqa: E402

DATA = lambda: env_path("QUARTONE_DATA")  # noqa: E731
# GNU time, for the peak memory of a game run.
GNU_TIME = "/usr/bin/time"
# What the chain prints when the first sound fails: every sheet and the background are loaded.
CHAIN_AT_FIRST_SOUND = ["Loading sample: data/g4.wav", "Free samples:", "Free sprites:",
                        "\tdata/numbers.png", "\tdata/lights.png", "Free images:",
                        "\tdata/background.png"]
# The background is the first file of game_init; nothing that prints has been registered yet.
CHAIN_AT_BACKGROUND = ["Loading image: data/background.png"]
CHAIN_AT_LIGHTS = ["Loading sprites: data/lights.png", "Free sprites:", "Free images:", "\tdata/background.png"]


def read_text(path):
    with open(path) as f:
        return f.read()


def good_png():
    with open(os.path.join(DATA(), "background.png"), "rb") as f:
        return f.read()


def big_noise(x, y):
    return ((x * 7) & 0xFF, (y * 5) & 0xFF, (x ^ y) & 0xFF)


# Contents that are not files: a named pipe (opening it would wait for a writer forever) and a
# directory.
FIFO = "fifo"
DIRECTORY = "directory"

# name, file replaced, its new content (None: removed), standard error with <dir> for the game's
# directory, last lines of standard output (the chain that ran).
FATAL = [
    ("missing sound", "g4.wav", None,
     "<dir>/quartone:src/audio:198: Couldn't open <dir>/data/g4.wav: No such file or directory\n",
     CHAIN_AT_FIRST_SOUND),
    ("empty sound", "g4.wav", b"",
     "<dir>/quartone:src/audio:198: data/g4.wav is not a WAVE file\n", CHAIN_AT_FIRST_SOUND),
    ("truncated header", "g4.wav", wav()[:20],
     "<dir>/quartone:src/audio:198: data/g4.wav declares a chunk longer than the file\n",
     CHAIN_AT_FIRST_SOUND),
    ("data chunk longer than the file", "g4.wav", wav(frames=100, data_len=100000),
     "<dir>/quartone:src/audio:198: data/g4.wav declares a chunk longer than the file\n",
     CHAIN_AT_FIRST_SOUND),
    ("data chunk of 0x7FFFFFFF bytes", "g4.wav", HUGE_DATA,
     "<dir>/quartone:src/audio:198: data/g4.wav declares a chunk longer than the file\n",
     CHAIN_AT_FIRST_SOUND),
    ("fmt chunk of 14 bytes", "g4.wav", SHORT_FMT,
     "<dir>/quartone:src/audio:198: data/g4.wav has a fmt chunk shorter than 16 bytes\n",
     CHAIN_AT_FIRST_SOUND),
    ("IMA ADPCM with block align 0", "g4.wav", IMA_ADPCM_ALIGN_0,
     "<dir>/quartone:src/audio:198: data/g4.wav declares a block align of 0\n",
     CHAIN_AT_FIRST_SOUND),
    ("MS ADPCM with block align 0", "g4.wav", MS_ADPCM_ALIGN_0,
     "<dir>/quartone:src/audio:198: data/g4.wav declares a block align of 0\n",
     CHAIN_AT_FIRST_SOUND),
    ("no data chunk", "g4.wav", NO_DATA,
     "<dir>/quartone:src/audio:198: data/g4.wav has no data chunk\n", CHAIN_AT_FIRST_SOUND),
    ("cut after the fmt chunk's header", "g4.wav", CUT_AFTER_FMT_HEADER,
     "<dir>/quartone:src/audio:198: data/g4.wav declares a chunk longer than the file\n",
     CHAIN_AT_FIRST_SOUND),
    ("172 Hz: a step of 0", "g4.wav", wav(rate=172),
     "<dir>/quartone:src/audio:198: data/g4.wav declares a sample rate the mixer cannot play\n",
     CHAIN_AT_FIRST_SOUND),
    ("11 289 600 Hz: a step beyond 16 bits", "g4.wav", wav(rate=11289600),
     "<dir>/quartone:src/audio:198: data/g4.wav declares a sample rate the mixer cannot play\n",
     CHAIN_AT_FIRST_SOUND),
    # SDL's reader does not say which file it read: the report names it.
    ("24-bit PCM", "g4.wav", wav(bits=24),
     "<dir>/quartone:src/audio:198: data/g4.wav: Unknown 24-bit PCM data format\n",
     CHAIN_AT_FIRST_SOUND),
    ("32-bit PCM", "g4.wav", wav(bits=32),
     "<dir>/quartone:src/audio:198: data/g4.wav: Unknown 32-bit PCM data format\n",
     CHAIN_AT_FIRST_SOUND),
    ("no channels", "g4.wav", wav(channels=0),
     "<dir>/quartone:src/audio:198: data/g4.wav declares no audio channels\n",
     CHAIN_AT_FIRST_SOUND),
    ("65 536 frames", "g4.wav", wav(frames=65536),
     "<dir>/quartone:src/audio:198: data/g4.wav is longer than the 65535 frames a voice can "
     "play\n", CHAIN_AT_FIRST_SOUND),
    ("a-law, not PCM", "g4.wav", wav(bits=8, tag=6),
     "<dir>/quartone:src/audio:198: data/g4.wav: Unknown WAVE data format: 0x0006\n",
     CHAIN_AT_FIRST_SOUND),
    # Files that SDL's reader would read whole, or decode, at far more cost than the game keeps
    # of them: refused from their headers.
    ("PCM with a block align of 65535 over 40 MiB", "g4.wav", pcm_align_65535,
     "<dir>/quartone:src/audio:198: data/g4.wav is longer than the 65535 frames a voice can "
     "play\n", CHAIN_AT_FIRST_SOUND),
    ("LIST chunk of 40 MiB before fmt", "g4.wav", lambda: big_chunk(b"LIST", "before"),
     "<dir>/quartone:src/audio:198: data/g4.wav has a chunk of more than 64 KiB before its "
     "data\n", CHAIN_AT_FIRST_SOUND),
    ("fact chunk of 40 MiB before fmt", "g4.wav", lambda: big_chunk(b"fact", "before"),
     "<dir>/quartone:src/audio:198: data/g4.wav has a chunk of more than 64 KiB before its "
     "data\n", CHAIN_AT_FIRST_SOUND),
    ("chunk of 40 MiB between fmt and data", "g4.wav", lambda: big_chunk(b"JUNK", "between"),
     "<dir>/quartone:src/audio:198: data/g4.wav has a chunk of more than 64 KiB before its "
     "data\n", CHAIN_AT_FIRST_SOUND),
    ("fmt chunk of 40 MiB", "g4.wav", lambda: big_chunk(b"fmt ", "fmt"),
     "<dir>/quartone:src/audio:198: data/g4.wav has a chunk of more than 64 KiB before its "
     "data\n", CHAIN_AT_FIRST_SOUND),
    ("a million chunks before fmt", "g4.wav", lambda: many_chunks(1000000),
     "<dir>/quartone:src/audio:198: data/g4.wav has more than 64 chunks before its data\n",
     CHAIN_AT_FIRST_SOUND),
    ("IMA ADPCM of 16 MiB", "g4.wav", lambda: ima_adpcm(blocks=65536),
     "<dir>/quartone:src/audio:198: data/g4.wav is longer than the 65535 frames a voice can "
     "play\n", CHAIN_AT_FIRST_SOUND),
    ("MS ADPCM of 8 MiB", "g4.wav", lambda: ms_adpcm(blocks=32768),
     "<dir>/quartone:src/audio:198: data/g4.wav is longer than the 65535 frames a voice can "
     "play\n", CHAIN_AT_FIRST_SOUND),
    ("65 535 frames of 255 channels (33 MB)", "g4.wav",
     lambda: wav(channels=255, data=bytes(65535 * 255 * 2)),
     "<dir>/quartone:src/audio:198: data/g4.wav has more than 4 MiB of sound data\n",
     CHAIN_AT_FIRST_SOUND),
    # SDL's ADPCM decoders would read past the data and write past their buffer.
    ("IMA ADPCM blocks longer than their block align", "g4.wav",
     ima_adpcm(per_block=1017, blocks=4),
     "<dir>/quartone:src/audio:198: data/g4.wav declares ADPCM blocks its decoder cannot "
     "read\n", CHAIN_AT_FIRST_SOUND),
    ("IMA ADPCM without its samples per block", "g4.wav",
     riff(fmt(0x11, 1, 22050, 4, 256), (b"data", bytes(256))),
     "<dir>/quartone:src/audio:198: data/g4.wav has a fmt chunk too short for ADPCM\n",
     CHAIN_AT_FIRST_SOUND),
    ("missing image", "background.png", None,
     "<dir>/quartone:src/video:80: Couldn't open <dir>/data/background.png: "
     "No such file or directory\n", CHAIN_AT_BACKGROUND),
    ("empty image", "background.png", b"",
     "<dir>/quartone:src/video:80: data/background.png: not a PNG image\n", CHAIN_AT_BACKGROUND),
    ("truncated PNG", "background.png", lambda: good_png()[:len(good_png()) // 2],
     "<dir>/quartone:src/video:80: data/background.png: a chunk runs past the end of the file\n",
     CHAIN_AT_BACKGROUND),
    ("PNG with a 2 GiB text chunk", "background.png", lambda: chunk_past_the_end(good_png()),
     "<dir>/quartone:src/video:80: data/background.png: a chunk runs past the end of the file\n",
     CHAIN_AT_BACKGROUND),
    # libpng writes its own line; the report after it names the file.
    ("palette PNG with PLTE after the image data", "background.png", palette_after_data(),
     "libpng error: IDAT: Missing PLTE before IDAT\n"
     "<dir>/quartone:src/video:80: data/background.png: Error reading the PNG file.\n",
     CHAIN_AT_BACKGROUND),
    # libpng loads pixels that index beyond the palette without a word; the game refuses them.
    ("palette PNG whose pixels index beyond its 2 colours", "background.png", palette_beyond(),
     "<dir>/quartone:src/video:80: data/background.png: palette index 2 beyond its 2 colours\n",
     CHAIN_AT_BACKGROUND),
    ("PNG without its last chunk", "lights.png", lambda: without_last_chunk(good_png()),
     "<dir>/quartone:src/video:80: data/lights.png: a chunk runs past the end of the file\n",
     CHAIN_AT_LIGHTS),
    ("PNG with a corrupt chunk", "background.png", lambda: corrupt_chunk(good_png()),
     "libpng error: IDAT: invalid distance too far back\n"
     "<dir>/quartone:src/video:80: data/background.png: Error reading the PNG file.\n",
     CHAIN_AT_BACKGROUND),
    # What libpng would inflate or keep besides the image, refused from the chunks' lengths.
    ("2 zTXt chunks of 8 MB inflated", "background.png",
     lambda: with_chunks(good_png(), text_bomb(b"zTXt", 2)),
     "<dir>/quartone:src/video:80: data/background.png: more than 4 KiB of compressed "
     "metadata\n", CHAIN_AT_BACKGROUND),
    ("96 zTXt chunks of 8 MB inflated", "background.png",
     lambda: with_chunks(good_png(), text_bomb(b"zTXt", 96)),
     "<dir>/quartone:src/video:80: data/background.png: more than 4 KiB of compressed "
     "metadata\n", CHAIN_AT_BACKGROUND),
    ("2 compressed iTXt chunks of 8 MB inflated", "background.png",
     lambda: with_chunks(good_png(), text_bomb(b"iTXt", 2)),
     "<dir>/quartone:src/video:80: data/background.png: more than 4 KiB of compressed "
     "metadata\n", CHAIN_AT_BACKGROUND),
    ("tEXt chunk of 100 000 bytes", "background.png",
     lambda: with_chunks(good_png(), [png_chunk(b"tEXt", b"Comment\0" + b"x" * 100000)]),
     "<dir>/quartone:src/video:80: data/background.png: more than 64 KiB of metadata\n",
     CHAIN_AT_BACKGROUND),
    ("1 GiB of zeros packed after the last row", "background.png",
     lambda: zeros_after_rows(good_png()),
     "<dir>/quartone:src/video:80: data/background.png: more image data than 320x240 needs\n",
     CHAIN_AT_BACKGROUND),
    ("192 MiB of zeros packed after the last row, in as many bytes as the rows may take",
     "background.png", lambda: zeros_after_rows(good_png(), 192 << 20),
     "<dir>/quartone:src/video:80: data/background.png: image data that inflate to more than "
     "320x240 needs\n", CHAIN_AT_BACKGROUND),
    # Without a header of 13 bytes there is no image size to bound the data by; libpng refuses the
    # header before it reads them.
    ("2 GiB of zeros packed after the rows, behind a header chunk of 14 bytes", "background.png",
     lambda: header_of_14_bytes(zeros_after_rows(good_png(), 2 << 30)),
     "libpng error: IHDR: invalid\n"
     "<dir>/quartone:src/video:80: data/background.png: Error reading the PNG file.\n",
     CHAIN_AT_BACKGROUND),
    ("3 M empty chunks", "background.png", lambda: empty_chunks(good_png(), 3000000),
     "<dir>/quartone:src/video:80: data/background.png: more than 4096 chunks\n",
     CHAIN_AT_BACKGROUND),
    ("text named .png", "background.png", b"not an image at all\n",
     "<dir>/quartone:src/video:80: data/background.png: not a PNG image\n", CHAIN_AT_BACKGROUND),
    ("text as a sprite sheet", "lights.png", b"not an image at all\n",
     "<dir>/quartone:src/video:80: data/lights.png: not a PNG image\n", CHAIN_AT_LIGHTS),
    ("GIF of 65535 x 65535 named .png", "background.png", GIF_BOMB,
     "<dir>/quartone:src/video:80: data/background.png: not a PNG image\n", CHAIN_AT_BACKGROUND),
    ("XPM named .png", "lights.png", XPM_START,
     "<dir>/quartone:src/video:80: data/lights.png: not a PNG image\n", CHAIN_AT_LIGHTS),
    ("JPEG named .png", "background.png", JPEG_START,
     "<dir>/quartone:src/video:80: data/background.png: not a PNG image\n", CHAIN_AT_BACKGROUND),
    ("PNG of 16383 x 65535", "background.png", png_header(16383, 65535),
     "<dir>/quartone:src/video:80: data/background.png: 16383x65535 is too large\n",
     CHAIN_AT_BACKGROUND),
    ("PNG 16384 wide", "lights.png", png_header(16384, 1),
     "<dir>/quartone:src/video:80: data/lights.png: 16384x1 is too large\n", CHAIN_AT_LIGHTS),
    ("named pipe as an image", "background.png", FIFO,
     "<dir>/quartone:src/video:80: data/background.png is not a regular file\n",
     CHAIN_AT_BACKGROUND),
    ("directory as a sprite sheet", "lights.png", DIRECTORY,
     "<dir>/quartone:src/video:80: data/lights.png is not a regular file\n", CHAIN_AT_LIGHTS),
    ("named pipe as a sound", "g4.wav", FIFO,
     "<dir>/quartone:src/audio:198: data/g4.wav is not a regular file\n", CHAIN_AT_FIRST_SOUND),
    ("empty splash", "splash.png", b"",
     "<dir>/quartone:src/video:80: data/splash.png: not a PNG image\n",
     ["Quartone - repeat the lamps, one step longer every round",
      "Loading image: data/splash.png"]),
]

# Files that are odd but playable: every sound (or the one image) is replaced and a game is played.
PLAYABLE = [
    ("3 channels", "*.wav", wav(channels=3)),
    ("odd number of data bytes", "*.wav", wav(data=bytes(range(101)))),
    ("one-byte 8-bit file", "*.wav", wav(bits=8, data=b"\xff")),
    ("192 kHz, step above 1", "*.wav", wav(rate=192000, frames=3000)),
    ("8 kHz", "*.wav", wav(rate=8000, frames=3000)),
    ("65 535 frames", "*.wav", wav(frames=65535)),
    # Within the loader's bounds: ADPCM up to a voice's length, chunks before the data up to 64 of
    # 64 KiB, metadata up to 64 KiB of which 4 KiB compressed.
    ("IMA ADPCM, 129 blocks of 505 samples", "*.wav", ima_adpcm(blocks=129)),
    ("MS ADPCM stereo", "*.wav", ms_adpcm(channels=2, align=512, blocks=4)),
    ("63 LIST chunks, one of 64 KiB, before fmt", "*.wav",
     riff((b"LIST", bytes(65536)), *([(b"LIST", b"INFO")] * 62), PCM_FMT, SOUND)),
    ("background with 60 KiB of metadata, 4 KiB compressed", "background.png",
     lambda: with_chunks(good_png(), [
         png_chunk(b"tEXt", b"Comment\0" + b"x" * (61440 - 4096 - 8)),
         png_chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"y" * (4096 - 9 - 11), 0))])),
    ("1x1 background", "background.png", png(1, 1, lambda x, y: (200, 10, 10))),
    ("palette background", "background.png", png(320, 240, lambda x, y: (x & 0xF0, y & 0xF0, 0),
                                                 "palette")),
    ("RGBA background", "background.png", png(320, 240, lambda x, y: big_noise(x, y) + (128,),
                                              "rgba")),
    ("lamp sheet narrower than a frame", "lights.png", png(100, 240, big_noise)),
    ("digit sheet narrower than a digit", "numbers.png", png(10, 20, big_noise)),
    ("digit strip 16383 x 20", "numbers.png", png(16383, 20, big_noise)),
    ("digit sheet not a whole number of digits", "numbers.png", png(170, 25, big_noise)),
] + [
    # Every valid encoder's image data fit the bound, at its most costly: noise packed with a
    # flush after every row, in fixed codes (bytes that take 9 bits each) or in stored blocks.
    ("noise background, %s" % encoding, "background.png",
     lambda encoding=encoding: encoded_noise(encoding, low=144 if "fixed" in encoding else 0))
    for encoding in ENCODINGS
]

# A game on the handheld's build: start with A, press every lamp for a while (wrong presses end
# games and start new ones), then Start.
PLAY_SCRIPT = "".join("%d down %d\n%d up %d\n" % (f, 12 + f % 4, f + 1, 12 + f % 4)
                      for f in range(15, 90, 3)) + "95 down 8\n"


class BadFiles(unittest.TestCase):
    def game_dir(self, exe, replaced, content):
        where = os.path.realpath(tempfile.mkdtemp(prefix="quartone-bad-"))
        self.addCleanup(shutil.rmtree, where)
        shutil.copy(exe, os.path.join(where, "quartone"))
        shutil.copytree(DATA(), os.path.join(where, "data"))
        if callable(content):
            content = content()
        names = ([os.path.basename(n) for n in sound_files()] if replaced == "*.wav"
                 else [replaced])
        for name in names:
            path = os.path.join(where, "data", name)
            os.unlink(path)
            if content == FIFO:
                os.mkfifo(path)
            elif content == DIRECTORY:
                os.mkdir(path)
            elif content is not None:
                with open(path, "wb") as f:
                    f.write(content)
        return where

    def run_game(self, where, env=None, timeout=300, wrapper=(), measure=False):
        """Runs the game in `where`: (status, stdout, stderr, launcher log). Also keeps the run's
        CPU seconds and, with `measure`, the game's peak memory (KiB) in self.used.

        The peak comes from GNU time, which starts the game from a process of its own: a process
        started by this one (fork or vfork, then exec) inherits the peak of this interpreter,
        which is 14 MB before it has written a single file and more after each large one."""
        log = os.path.join(where, "launcher.log")
        peak_path = os.path.join(where, "peak")
        if measure:
            wrapper = (GNU_TIME, "-f", "%M", "-o", peak_path) + tuple(wrapper)
        full_env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                        QUARTONE_LAUNCHER_LOG=log)
        full_env.update(env or {})
        out_path, err_path = os.path.join(where, "stdout"), os.path.join(where, "stderr")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            # A group of its own: a hang ends with the game, not only with a wrapper around it.
            proc = subprocess.Popen(list(wrapper) + [os.path.join(where, "quartone")], cwd=where,
                                    env=full_env, stdout=out, stderr=err, start_new_session=True)
        deadline = time.time() + timeout
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            if time.time() > deadline:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                raise AssertionError("the game did not end within %d s" % timeout)
            time.sleep(0.01)
        proc.returncode = os.waitstatus_to_exitcode(status)
        peak = int(read_text(peak_path).split()[-1]) if measure else None
        self.used = (usage.ru_utime + usage.ru_stime, peak)
        launcher = read_text(log) if os.path.exists(log) else ""
        return proc.returncode, read_text(out_path), read_text(err_path), launcher

    def assert_cheap(self):
        """A bad file ends the game within a quarter of a second of CPU time and 24 MB of memory.
        A game that stops at its first sound, every image loaded, takes about 0.03 s and 11 MB,
        and 0.06 s and 19 MB under the sanitizers, so the same budget holds in both builds."""
        seconds, kib = self.used
        self.assertLess(seconds, 0.25)
        self.assertLess(kib, 24 * 1024)

    def test_each_bad_file_is_reported_and_ends_at_the_launcher(self):
        for name, replaced, content, err, chain in FATAL:
            with self.subTest(name):
                # Without a launcher the status given to exit shows.
                where = self.game_dir(env_path("QUARTONE_GAME"), replaced, content)
                status, out, got_err, _ = self.run_game(where, measure=True)
                self.assert_cheap()
                self.assertEqual(status, 1)
                self.assertEqual(got_err, err.replace("<dir>", where))
                self.assertEqual(out.splitlines()[-len(chain):], chain)
                # SDL's WAV reader is outside the sanitizers' sight: the sounds are also read
                # under valgrind (in the plain build), which must find no error in it.
                valgrind = os.environ.get("QUARTONE_VALGRIND")
                if valgrind and replaced.endswith(".wav"):
                    status, out, got_err, _ = self.run_game(
                        where, wrapper=(valgrind, "--quiet", "--error-exitcode=99"), timeout=600)
                    self.assertEqual((status, got_err), (1, err.replace("<dir>", where)))
                # With one, the same report and chain, then the launcher.
                where = self.game_dir(env_path("QUARTONE_LAUNCHER_GAME"), replaced, content)
                status, out, got_err, launcher = self.run_game(where)
                self.assertEqual(got_err, err.replace("<dir>", where))
                self.assertEqual(out.splitlines()[-len(chain) - 1:], chain + ["launcher started"])
                self.assertEqual(status, 0)
                self.assertIn("argv[0]=" + env_path("QUARTONE_LAUNCHER"), launcher)

    def test_odd_but_playable_files_load_play_and_end_through_the_chain(self):
        script = os.path.join(tempfile.mkdtemp(prefix="quartone-script-"), "play")
        self.addCleanup(shutil.rmtree, os.path.dirname(script))
        with open(script, "w") as f:
            f.write(PLAY_SCRIPT)
        for name, replaced, content in PLAYABLE:
            with self.subTest(name):
                where = self.game_dir(env_path("QUARTONE_GP2X_GAME"), replaced, content)
                status, out, err, launcher = self.run_game(
                    where, {"QUARTONE_JOYSTICK_SCRIPT": script, "SDL_AUDIODRIVER": "disk",
                            "SDL_DISKAUDIOFILE": os.path.join(where, "audio.raw"),
                            "SDL_DISKAUDIODELAY": "0"})
                self.assertEqual(status, 0)
                self.assertEqual(out.splitlines()[-len(free_lines()) - 1:],
                                 free_lines() + ["launcher started"])
                # Games were played: lamps were shown and pressed.
                self.assertRegex(err, r"state=2 ")
                self.assertNotIn("runtime error", err)
                self.assertNotIn("Sanitizer", err)
                self.assertIn("frame=95 ", err)
                self.assertIn("argv[0]=" + env_path("QUARTONE_LAUNCHER"), launcher)


class Paths(unittest.TestCase):
    """Where the game finds data/: the stepped build (tests/builds/stepped_clock.cpp), so that the
    quit comes once the game is past its loading whatever the machine's load."""

    def run_until_board(self, where, exe, log):
        game = Game(exe, None, cwd=where, stepped=True,
                    extra_env={"SDL_AUDIODRIVER": "dummy", "QUARTONE_LAUNCHER_LOG": log})
        self.addCleanup(game.close)
        game.step(12)  # past the splash, into the main loop
        return game

    def quit(self, game):
        self.assertIsNotNone(game.report, "the game ended early:\n" + game.stderr())
        game.proc.send_signal(signal.SIGTERM)
        self.assertIsNone(game.step())  # the quit is taken in the next frame
        self.assertEqual(game.wait(), 0)
        self.assertEqual(game.stderr(), "")
        self.assertEqual(game.stdout().splitlines()[-len(free_lines()) - 1:],
                         free_lines() + ["launcher started"])

    def test_data_directory_through_a_symbolic_link(self):
        where = os.path.realpath(tempfile.mkdtemp(prefix="quartone-link-"))
        self.addCleanup(shutil.rmtree, where)
        shutil.copytree(DATA(), os.path.join(where, "real-data"))
        os.symlink(os.path.join(where, "real-data"), os.path.join(where, "data"))
        exe = os.path.join(where, "quartone")
        shutil.copy(env_path("QUARTONE_STEPPED_LAUNCHER_GAME"), exe)
        log = os.path.join(where, "launcher.log")
        self.quit(self.run_until_board(where, exe, log))
        self.assertIn("argv[0]=", read_text(log))

    def test_game_directories_with_names_near_4096_characters(self):
        # A directory of 4070 characters: every data path still fits in 4096 and the game runs.
        # One of 4085: the game's own path fits, "<dir>/data/splash.png" does not, and the first
        # load reports it instead of opening some other file.
        for length in (4070, 4085):
            with self.subTest(length=length):
                top = os.path.realpath(tempfile.mkdtemp(prefix="quartone-long-"))
                self.addCleanup(shutil.rmtree, top)
                where = top
                while len(where) < length - 201:
                    where = os.path.join(where, "d" * 200)
                where = os.path.join(where, "e" * (length - len(where) - 1))
                self.assertEqual(len(where), length)
                os.makedirs(where)
                shutil.copy(env_path("QUARTONE_STEPPED_LAUNCHER_GAME"),
                            os.path.join(where, "quartone"))
                # The files themselves could not be written under such a path.
                os.symlink(DATA(), os.path.join(where, "data"))
                log = os.path.join(top, "launcher.log")
                game = self.run_until_board(where, "./quartone", log)
                if length == 4070:
                    self.quit(game)
                else:
                    self.assertEqual(game.wait(), 0)
                    self.assertEqual(
                        game.stderr(), "./quartone:src/video:80: Path of data/splash.png under "
                        "the game's directory is too long: File name too long\n")
                    self.assertEqual(game.stdout().splitlines()[-2:],
                                     ["Loading image: data/splash.png", "launcher started"])
                self.assertIn("argv[0]=", read_text(log))


if __name__ == "__main__":
    unittest.main()
