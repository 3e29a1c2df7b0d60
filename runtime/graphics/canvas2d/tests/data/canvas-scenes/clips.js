// Nested clips: a rectangle clip, inside it a circle clip, each filled over the whole canvas,
// then restored to the outer clip and to none.
function drawScene(ctx) {
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, 64, 64);
    ctx.save();
    ctx.beginPath();
    ctx.rect(8, 8, 40, 40);
    ctx.clip();
    ctx.fillStyle = '#a0c0ff';
    ctx.fillRect(0, 0, 64, 64);
    ctx.save();
    ctx.beginPath();
    ctx.arc(48, 48, 16, 0, Math.PI * 2);
    ctx.clip();
    ctx.fillStyle = '#c02020';
    ctx.fillRect(0, 0, 64, 64);
    ctx.restore();
    ctx.fillStyle = 'rgba(0, 128, 0, 0.5)';
    ctx.fillRect(0, 0, 24, 64);
    ctx.restore();
    ctx.fillStyle = '#202020';
    ctx.fillRect(52, 4, 8, 8);
}
drawScene.probes = [[4, 4], [12, 30], [30, 30], [42, 42], [56, 56], [16, 20], [4, 40], [56, 8]];
