// drawImage source rectangles that run past the image: clipped to the image, the destination
// shrunk in proportion; negative sizes are normalised, not mirrored.
function drawScene(ctx, makeCanvas) {
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, 64, 64);
    var sprite = makeCanvas(8, 8);
    var s = sprite.getContext('2d');
    s.fillStyle = '#ff0000';
    s.fillRect(0, 0, 4, 8);
    s.fillStyle = '#0000ff';
    s.fillRect(4, 0, 4, 8);
    // Twice the image's size from (-4, -4): the image lands in the middle quarter.
    ctx.drawImage(sprite, -4, -4, 16, 16, 0, 0, 32, 32);
    // Past the right and bottom edges.
    ctx.drawImage(sprite, 4, 4, 8, 8, 32, 0, 32, 32);
    // Negative source and destination sizes: the same as the positive ones.
    ctx.drawImage(sprite, 8, 8, -8, -8, 24, 56, -24, -24);
    ctx.drawImage(sprite, 0, 0, 8, 8, 40, 40, 16, 16);
}
drawScene.probes = [[4, 4], [10, 12], [20, 12], [28, 28], [36, 4], [44, 4], [56, 28], [4, 36], [20, 50],
                    [44, 50], [52, 50], [60, 60]];
