// The frames of the socket bench pages: each frame is drawn, then `each` (the frames so far,
// the longest time between two frames in ms) runs.
function everyFrame(each) {
  var context = document.getElementById('screen').getContext('2d');
  var frames = 0, lastFrame = 0, longestGap = 0;
  requestAnimationFrame(function tick() {
    var now = performance.now();
    if (frames > 0)
      longestGap = Math.max(longestGap, now - lastFrame);
    lastFrame = now;
    ++frames;
    context.fillStyle = 'hsl(' + (frames % 360) + ', 60%, 50%)';
    context.fillRect(0, 0, 320, 240);
    each(frames, longestGap);
    requestAnimationFrame(tick);
  });
}
