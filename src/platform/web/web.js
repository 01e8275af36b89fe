// The page's side of the web build: the canvas the frames are drawn into, for its platform layer
// (src/platform/platform_web.cpp), and the Web Audio output that plays the game's sound, for its
// own SDL (src/sdl_web/sdl_web.h). Linked with --js-library.
mergeInto(LibraryManager.library, {
  $quartone: {
    context2d: null,
    image: null,
    painted: true, // the browser has painted the frame last put on the canvas
    paintWait: null, // wakes the game when it has
    audio: null, // the AudioContext
    node: null, // what plays: an AudioWorkletNode, or a ScriptProcessorNode where there is none
    sound: null, // the main thread's side of the player (web_audio_open)
  },

  web_video_size__deps: ['$quartone'],
  web_video_size: function (width, height) {
    var canvas = Module['canvas'];
    canvas.width = width;
    canvas.height = height;
    quartone.context2d = canvas.getContext('2d');
    quartone.image = null; // made over the frame as it is first put on the canvas
    document.addEventListener('visibilitychange', function () {
      if (document.hidden && quartone.paintWait) quartone.paintWait();
    });
  },

  // Puts the frame on the canvas: its rectangle of `w` x `h` pixels at (`x`, `y`) (the rest is as
  // shown before). The ImageData lies over the program's memory, where the frame is, so nothing
  // is copied before putImageData; it is made again when the memory has grown (which leaves the
  // old one empty) or the frame has moved. Animation frame callbacks run in the browser's
  // rendering step just before it paints, so the frame has been painted once the next one has
  // run and the game goes on in a task after that step.
  web_video_present__deps: ['$quartone'],
  web_video_present: function (rgba, width, height, x, y, w, h) {
    var image = quartone.image;
    if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== rgba ||
        image.width !== width || image.height !== height) {
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
      quartone.image = image;
    }
    if (w > 0 && h > 0) quartone.context2d.putImageData(image, 0, 0, x, y, w, h);
    quartone.painted = false;
    requestAnimationFrame(function () {
      quartone.painted = true;
      if (quartone.paintWait) quartone.paintWait();
    });
    if (Module['onFrame']) Module['onFrame'](Module['canvas']);
  },

  // Before the next frame is put on the canvas: hands the thread back to the browser until the
  // frame there has been painted. A frame that comes late (timer_wait does not sleep then) would
  // otherwise be drawn over in the same task and never be seen; a frame that keeps pace finds the
  // last one painted during the game's sleep and goes on at once. A hidden page paints nothing and
  // runs no animation frames: there the game goes on at once.
  web_video_painted__deps: ['$quartone'],
  web_video_painted: function () {
    return quartone.painted || document.hidden ? 1 : 0;
  },

  web_video_wait__deps: ['$quartone', '$safeSetTimeout'],
  // Module.paintWaitMs sums the time the game has waited here.
  web_video_wait: function () {
    Asyncify.handleSleep(function (wakeUp) {
      var woken = false, since = performance.now();
      function wake() {
        if (woken) return;
        woken = true;
        quartone.paintWait = null;
        safeSetTimeout(function () {
          Module['paintWaitMs'] = (Module['paintWaitMs'] || 0) + performance.now() - since;
          wakeUp();
        }, 0);
      }
      quartone.paintWait = wake;
    });
  },

  // The player of the game's sound, in the audio thread (an AudioWorklet) or, where a browser has
  // none, on the main thread. It holds the samples the main thread sends by position and plays
  // them in order; without the next sample it plays silence and waits for it (an underrun), so
  // that no sample is lost. Messages: {at, data, epoch, change}: the samples of positions at
  // onwards, which replace those it holds from there on. A change (the game changed its voices)
  // starts a new epoch; when its position has already been played, the player plays it from
  // where it is and counts positions `shift` on from the main thread's since. It reports, every
  // REPORT frames and after each change, in one Float64Array: the position played (in the main
  // thread's count), the frame of the output's clock at which it had, the underruns and, for each
  // change, its epoch, how many samples were still queued ahead of it when it arrived and, on the
  // output's clock, how long after it was sent (`sent`, the context's frame then) its first
  // sample plays. With `values`, a report also carries the samples played since the last one.
  // A report also hands back the buffers of the messages received since, for the main thread to
  // send its next blocks in: nothing is allocated for a block. Each report costs the main thread
  // a message: they are few, and the main thread works out the position between them from the
  // output's clock. Self-contained: its source is also the worklet's.
  $quartonePlayer: function (channels, values, report) {
    var SIZE = 1 << 18, mask = SIZE - 1; // frames: nearly six seconds at 44 100 Hz
    var REPORT = 16384; // frames: about a third of a second at 44 100 Hz
    var ring = new Int16Array(SIZE * channels);
    var pos = 0, end = 0, shift = 0, started = false, underruns = 0;
    var played = [], playedCount = 0, changes = [], sinceReport = 0, nextFrame = 0, spare = [];
    // Writes frames from..to (exclusive) of the ring from `data` (or zeros), wrapping around.
    function write(from, to, data, offset) {
      while (from < to) {
        var o = from & mask, n = Math.min(to - from, SIZE - o);
        if (data) ring.set(data.subarray((offset + from) * channels, (offset + from + n) * channels),
          o * channels);
        else ring.fill(0, o * channels, (o + n) * channels);
        from += n;
      }
    }
    function receive(m) {
      var w = m.at + shift;
      if (m.change) {
        if (w < pos) {
          shift = pos - m.at;
          w = pos;
        }
        changes.push(m.epoch, w - pos, nextFrame + (w - pos) - m.sent);
      }
      var n = m.data.length / channels, skip = 0;
      if (w < pos) {
        skip = pos - w;
        w = pos;
      }
      if (end < w) write(end, w, null, 0); // the samples before it never came (a stall longer than the queue)
      write(w, w + n - skip, m.data, skip - w);
      end = w + n - skip;
      if (end - pos > SIZE) end = pos + SIZE;
      started = true;
      spare.push(m.data.buffer);
    }
    function render(outputs, frame) {
      var n = outputs[0].length, taken = 0;
      for (var i = 0; i < n; ++i) {
        if (pos + i < end) {
          var o = ((pos + i) & mask) * channels;
          for (var c = 0; c < outputs.length; ++c)
            outputs[c][i] = ring[o + (channels == 1 ? 0 : c)] / 32768;
          ++taken;
        } else {
          for (var d = 0; d < outputs.length; ++d) outputs[d][i] = 0;
          if (started) ++underruns;
        }
      }
      if (taken && values) {
        var out = new Int16Array(taken * channels);
        for (var k = 0; k < taken; ++k)
          for (var q = 0; q < channels; ++q)
            out[k * channels + q] = ring[((pos + k) & mask) * channels + q];
        played.push(out);
        playedCount += out.length;
      }
      pos += taken;
      sinceReport += n;
      nextFrame = frame + n;
      if (sinceReport >= REPORT || changes.length) {
        var r = new Float64Array(3 + changes.length);
        r[0] = pos - shift;
        r[1] = nextFrame;
        r[2] = underruns;
        r.set(changes, 3);
        var all = null;
        if (values) {
          all = new Int16Array(playedCount);
          for (var j = 0, p = 0; j < played.length; p += played[j].length, ++j) all.set(played[j], p);
          played = [];
          playedCount = 0;
        }
        report(r, all, spare);
        spare = [];
        changes = [];
        sinceReport = 0;
      }
    }
    return {receive: receive, render: render};
  },

  // Opens the output and the player. The main thread keeps the player's queue TAIL_MS of sound
  // ahead of what it has played (topped up when less than REFILL_MS is left, as the game goes to
  // sleep between its frames and at the player's reports), mixed ahead by the game's own callback: if the main thread stalls, the player plays on into it, which is the sound
  // the game would have mixed had it run. Top-ups append to what is queued. When the game changes
  // its voices (web_audio_sync, then web_audio_changed), the callback's state goes back to where
  // the first buffer not yet played begins, and the sound from there is mixed anew and replaces
  // what the player holds, so a sound the game starts begins within one buffer; so does a change
  // of the master volume, seen as the game next sleeps or at the player's next report. A page that sets Module.onAudio
  // receives every stretch of sound as it is played, as signed 16-bit values,
  // Module.onAudioChange each change with the samples queued ahead of it, and Module.onAudioSend
  // each block sent (first frame, frames, whether it is a change). Module.audioStats counts the
  // frames mixed and played, the blocks sent, the buffers allocated for them (the player hands
  // them back) and the milliseconds the main thread spent on sound.
  web_audio_open__deps: ['$quartone', '$quartonePlayer', '$quartoneKeep', '$quartoneSend'],
  web_audio_open: function (freq, channels, samples) {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    var context;
    try {
      context = new Context({sampleRate: freq});
    } catch (e) {
      try {
        context = new Context();
      } catch (e2) {
        return 0;
      }
    }
    var TAIL_MS = 1050, REFILL_MS = 650;
    var s = {
      channels: channels,
      samples: samples,
      tail: Math.ceil(context.sampleRate * TAIL_MS / 1000 / samples), // buffers mixed ahead
      refill: Math.floor(context.sampleRate * REFILL_MS / 1000), // frames left that ask for more
      mixedTo: 0, // the buffers mixed, and sent to the player
      floor: 0, // the first buffer of the last change, which no later change goes back before
      played: 0, // frames the player has played, as last reported
      playedAt: 0, // the frame of the output's clock at which it had
      epoch: 0,
      spare: [], // buffers the player has handed back, each room for `tail` buffers of sound
      post: null,
      context: context,
      stats: {mixedFrames: 0, playedFrames: 0, sends: 0, changes: 0, allocations: 0, soundMs: 0},
    };
    quartone.sound = s;
    quartone.audio = context;
    Module['audioStats'] = s.stats;
    var values = !!Module['onAudio'];
    function onReport(r, played, spare, since) {
      var t0 = since === undefined ? performance.now() : since;
      for (var b = 0; b < spare.length && s.spare.length < 4; ++b) s.spare.push(spare[b]);
      s.played = r[0];
      s.playedAt = r[1];
      s.stats.playedFrames = r[0];
      quartoneKeep(s);
      s.stats.soundMs += performance.now() - t0;
      var underruns = r[2];
      if (Module['onAudio'] && played && played.length)
        Module['onAudio'](played, channels, context.sampleRate, underruns);
      if (Module['onAudioChange'])
        for (var i = 3; i + 2 < r.length; i += 3)
          Module['onAudioChange'](r[i + 1], s.samples, underruns, r[i + 2]);
    }
    function start(node, post) {
      if (quartone.audio !== context) return;
      s.post = post;
      node.connect(context.destination);
      quartone.node = node;
      quartoneSend(s, true);
    }
    var source = 'var makePlayer = ' + quartonePlayer.toString() + ';\n' +
      'registerProcessor("quartone-player", class extends AudioWorkletProcessor {\n' +
      '  constructor(options) {\n' +
      '    super();\n' +
      '    var port = this.port;\n' +
      '    var o = options.processorOptions;\n' +
      '    this.player = makePlayer(o.channels, o.values, function (r, values, spare) {\n' +
      '      port.postMessage([r, values, spare], values ? spare.concat([values.buffer]) : spare);\n' +
      '    });\n' +
      '    var player = this.player;\n' +
      '    port.onmessage = function (e) { player.receive(e.data); };\n' +
      '  }\n' +
      '  process(inputs, outputs) {\n' +
      '    this.player.render(outputs[0], currentFrame);\n' +
      '    return true;\n' +
      '  }\n' +
      '});\n';
    // Without an AudioWorklet (pages served over plain HTTP from another machine), the same
    // player runs in a ScriptProcessorNode on the main thread, which cannot play through a stall.
    function fallback() {
      var node = context.createScriptProcessor(samples, 0, 2);
      var player = quartonePlayer(channels, values, onReport);
      node.onaudioprocess = function (event) {
        var b = event.outputBuffer;
        player.render([b.getChannelData(0), b.getChannelData(1)],
          Math.round(event.playbackTime * context.sampleRate));
      };
      start(node, function (m) { player.receive(m); });
    }
    if (context.audioWorklet && window.AudioWorkletNode) {
      var url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
      context.audioWorklet.addModule(url).then(function () {
        var node = new AudioWorkletNode(context, 'quartone-player', {numberOfInputs: 0,
          outputChannelCount: [2], processorOptions: {channels: channels, values: values}});
        // e.data is read here: the report is taken from its message then, which counts too.
        node.port.onmessage = function (e) {
          var t0 = performance.now(), d = e.data;
          onReport(d[0], d[1], d[2], t0);
        };
        start(node, function (m) {
          node.port.postMessage(m, [m.data.buffer]);
        });
      }, fallback);
    } else {
      fallback();
    }
    if (Module['onAudioContext']) Module['onAudioContext'](context);
    return context.sampleRate;
  },

  // The position played now, from the last report and the output's clock since (never past what
  // the player holds: it may have run out).
  $quartonePlayed: function (s) {
    var now = Math.round(s.context.currentTime * s.context.sampleRate);
    return Math.min(s.played + Math.max(0, now - s.playedAt), s.mixedTo * s.samples);
  },

  // The callback's state goes back to the first buffer not yet played (never before the last
  // change's first buffer: the player may still report a position from before it).
  $quartoneRewind__deps: ['web_audio_rewind', '$quartonePlayed'],
  $quartoneRewind: function (s) {
    var to = Math.min(s.mixedTo, Math.max(s.floor, Math.ceil(quartonePlayed(s) / s.samples)));
    if (to < s.mixedTo) s.mixedTo = _web_audio_rewind(to);
  },

  // At each report of the player and as the game goes to sleep between its frames: a change of
  // the master volume is mixed anew from the first buffer not yet played; otherwise the queue is
  // topped up once less than REFILL_MS is left.
  $quartoneKeep__deps: ['$quartone', '$quartonePlayed', '$quartoneRewind', '$quartoneSend',
    'web_audio_input_changed'],
  $quartoneKeep: function (s) {
    if (quartone.sound !== s || !s.post) return;
    if (_web_audio_input_changed()) {
      quartoneRewind(s);
      quartoneSend(s, true);
    } else if (s.mixedTo * s.samples - quartonePlayed(s) < s.refill) {
      quartoneSend(s, false);
    }
  },

  // Mixes the buffers that bring the queue TAIL_MS ahead of what has been played and sends them:
  // a change (the game changed its voices or the master volume, or the sound starts) replaces
  // what the player holds from its first frame on; a top-up follows what it holds.
  $quartoneSend__deps: ['web_audio_mix', '$quartonePlayed'],
  $quartoneSend: function (s, change) {
    var count = s.tail - Math.floor((s.mixedTo * s.samples - quartonePlayed(s)) / s.samples);
    if (change) s.floor = s.mixedTo;
    else if (count <= 0) return;
    count = Math.max(count, 1);
    var ptr = _web_audio_mix(count);
    if (!ptr) return;
    var at = s.mixedTo * s.samples, frames = count * s.samples;
    s.mixedTo += count;
    // A block is never more than `tail` buffers.
    var room = s.spare.pop();
    if (!room) {
      room = new ArrayBuffer(s.tail * s.samples * s.channels * 2);
      ++s.stats.allocations;
    }
    var data = new Int16Array(room, 0, frames * s.channels);
    data.set(HEAP16.subarray(ptr >> 1, (ptr >> 1) + frames * s.channels));
    if (change) ++s.epoch;
    s.post({at: at, data: data, epoch: s.epoch, change: change,
      sent: Math.round(s.context.currentTime * s.context.sampleRate)});
    s.stats.mixedFrames += frames;
    ++s.stats.sends;
    if (change) ++s.stats.changes;
    if (Module['onAudioSend']) Module['onAudioSend'](at, frames, change);
  },

  // Runs `work` on the main thread's side of the open player, with `arg`, and counts its time as
  // the sound's.
  $quartoneTimed__deps: ['$quartone'],
  $quartoneTimed: function (work, arg) {
    var s = quartone.sound;
    if (!s || !s.post) return;
    var t0 = performance.now();
    work(s, arg);
    s.stats.soundMs += performance.now() - t0;
  },

  // Before the game changes its voices.
  web_audio_sync__deps: ['$quartoneTimed', '$quartoneRewind'],
  web_audio_sync: function () {
    quartoneTimed(quartoneRewind);
  },

  // After the game has changed its voices, or paused or resumed the sound.
  web_audio_changed__deps: ['$quartoneTimed', '$quartoneSend'],
  web_audio_changed: function () {
    quartoneTimed(quartoneSend, true);
  },

  // As the game goes to sleep between its frames.
  web_audio_idle__deps: ['$quartoneTimed', '$quartoneKeep'],
  web_audio_idle: function () {
    quartoneTimed(quartoneKeep);
  },

  // "Play again" reloads the page; the page's script carries the master volume across in
  // Module.keptVolume.
  web_volume_kept: function () {
    var v = Module['keptVolume'];
    return typeof v === 'number' && v >= 0 && v <= 256 ? v | 0 : -1;
  },

  web_game_ending: function (volume) {
    if (Module['onEnding']) Module['onEnding'](volume);
  },

  // The game as the player sees it, when it changes (platform_progress); for the page's best
  // game and its announcements.
  web_progress: function (doing, far, long, ended) {
    if (Module['onProgress']) Module['onProgress'](UTF8ToString(doing), far, long, ended);
  },

  web_audio_close__deps: ['$quartone'],
  web_audio_close: function () {
    if (quartone.node) quartone.node.disconnect();
    if (quartone.audio) quartone.audio.close();
    quartone.node = null;
    quartone.audio = null;
    quartone.sound = null;
  },
});
