// The page's side of the web build's SDL (sdl_web.h): the canvas the frames are drawn into and the
// Web Audio output that asks the game for sound. Linked with --js-library.
mergeInto(LibraryManager.library, {
  $quartone: {
    context2d: null,
    image: null,
    paintWait: null, // wakes the game when a presented frame has been painted
    audio: null,
    node: null,
  },

  web_video_size__deps: ['$quartone'],
  web_video_size: function (width, height) {
    var canvas = Module['canvas'];
    canvas.width = width;
    canvas.height = height;
    quartone.context2d = canvas.getContext('2d');
    quartone.image = quartone.context2d.createImageData(width, height);
    document.addEventListener('visibilitychange', function () {
      if (document.hidden && quartone.paintWait) quartone.paintWait();
    });
  },

  // Puts the frame on the canvas.
  web_video_present__deps: ['$quartone'],
  web_video_present: function (rgba, width, height) {
    quartone.image.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
    quartone.context2d.putImageData(quartone.image, 0, 0);
    if (Module['onFrame']) Module['onFrame'](Module['canvas']);
  },

  // Hands the thread back to the browser until the frame on the canvas has been painted: a frame
  // that comes late (timer_wait does not sleep then) would otherwise be drawn over in the same
  // task and never be seen. Animation frame callbacks run in the browser's rendering step just
  // before it paints; the game goes on in a task after that step. A hidden page paints nothing
  // and runs no animation frames: there the game goes on at once.
  web_video_wait__deps: ['$quartone', '$safeSetTimeout'],
  web_video_wait: function () {
    Asyncify.handleSleep(function (wakeUp) {
      var woken = false;
      function wake() {
        if (woken) return;
        woken = true;
        quartone.paintWait = null;
        safeSetTimeout(wakeUp, 0);
      }
      quartone.paintWait = wake;
      if (document.hidden) wake();
      else requestAnimationFrame(wake);
    });
  },

  // Web Audio asks for `samples` frames at a time, as SDL's audio thread would; each buffer is
  // filled by the game (web_audio_fill) and spread over the output's two channels. A page that
  // sets Module.onAudio receives every buffer as it leaves, as signed 16-bit values.
  web_audio_open__deps: ['$quartone', 'web_audio_fill'],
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
    var node = context.createScriptProcessor(samples, 0, 2);
    node.onaudioprocess = function (event) {
      var left = event.outputBuffer.getChannelData(0);
      var right = event.outputBuffer.getChannelData(1);
      var n = left.length;
      var buffer = _web_audio_fill();
      if (!buffer) {
        left.fill(0);
        right.fill(0);
        return;
      }
      var values = HEAP16.subarray(buffer >> 1, (buffer >> 1) + n * channels);
      var i;
      if (channels == 1) {
        for (i = 0; i < n; ++i) left[i] = right[i] = values[i] / 32768;
      } else {
        for (i = 0; i < n; ++i) {
          left[i] = values[2 * i] / 32768;
          right[i] = values[2 * i + 1] / 32768;
        }
      }
      if (Module['onAudio']) Module['onAudio'](values.slice(), channels, context.sampleRate);
    };
    node.connect(context.destination);
    quartone.audio = context;
    quartone.node = node;
    if (Module['onAudioContext']) Module['onAudioContext'](context);
    return context.sampleRate;
  },

  web_audio_close__deps: ['$quartone'],
  web_audio_close: function () {
    if (quartone.node) quartone.node.disconnect();
    if (quartone.audio) quartone.audio.close();
    quartone.node = null;
    quartone.audio = null;
  },
});
