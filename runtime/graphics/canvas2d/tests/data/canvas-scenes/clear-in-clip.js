// clearRect inside a clip replaces with transparent: an offscreen canvas filled red, clipped to
// its left half and to a circle in it, cleared whole, then filled blue at its corner; drawn
// over green, where the clear shows the green through.
function drawScene(ctx, makeCanvas) {
    var layer = makeCanvas(64, 64);
    var c = layer.getContext('2d');
    c.fillStyle = '#ff0000';
    c.fillRect(0, 0, 64, 64);
    c.save();
    c.beginPath();
    c.rect(0, 0, 32, 64);
    c.clip();
    c.clearRect(0, 0, 64, 32);
    c.fillStyle = '#0000ff';
    c.fillRect(0, 0, 5, 5);
    c.save();
    c.beginPath();
    c.arc(16, 48, 10, 0, Math.PI * 2);
    c.clip();
    c.clearRect(0, 32, 64, 32);
    c.restore();
    c.restore();
    c.fillStyle = '#ffff00';
    c.fillRect(40, 40, 8, 8);
    ctx.fillStyle = '#00ff00';
    ctx.fillRect(0, 0, 64, 64);
    ctx.drawImage(layer, 0, 0);
}
drawScene.probes = [[2, 2], [10, 10], [30, 20], [48, 10], [16, 48], [4, 60], [48, 56], [44, 44]];
