// A canvas drawn onto itself: the scroll idiom (the picture moved by a few pixels) and a
// thumbnail of itself in a corner, then shown.
function drawScene(ctx, makeCanvas) {
    var page = makeCanvas(64, 64);
    var c = page.getContext('2d');
    c.fillStyle = '#ffffff';
    c.fillRect(0, 0, 64, 64);
    c.fillStyle = '#ff0000';
    c.fillRect(8, 8, 16, 16);
    c.fillStyle = '#0000ff';
    c.fillRect(32, 8, 16, 16);
    c.drawImage(page, 0, 0, 64, 64, 0, 16, 64, 64);
    c.drawImage(page, 40, 40, 24, 24);
    ctx.drawImage(page, 0, 0);
}
drawScene.probes = [[12, 12], [12, 28], [36, 12], [36, 28], [4, 4], [44, 44], [46, 42], [56, 56], [60, 60]];
