// drawImage of an offscreen canvas at its size, scaled and from a source rectangle, with a
// translucent fillStyle set: the fill colour must not tint or fade the image.
function drawScene(ctx, makeCanvas) {
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, 64, 64);
    var sprite = makeCanvas(16, 16);
    var sctx = sprite.getContext('2d');
    sctx.fillStyle = '#ff0000';
    sctx.fillRect(0, 0, 8, 8);
    sctx.fillStyle = '#00ff00';
    sctx.fillRect(8, 0, 8, 8);
    sctx.fillStyle = '#0000ff';
    sctx.fillRect(0, 8, 8, 8);
    sctx.fillStyle = 'rgba(0, 0, 0, 0.5)';
    sctx.fillRect(8, 8, 8, 8);
    ctx.fillStyle = 'rgba(255, 255, 0, 0.3)';
    ctx.drawImage(sprite, 4, 4);
    ctx.drawImage(sprite, 28, 4, 32, 32);
    ctx.drawImage(sprite, 8, 0, 8, 16, 4, 40, 16, 20);
}
drawScene.probes = [[6, 6], [16, 6], [6, 16], [16, 16], [34, 10], [52, 10], [34, 28], [52, 28], [8, 44], [8, 56], [40, 50]];
