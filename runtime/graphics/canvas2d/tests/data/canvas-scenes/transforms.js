// Transforms: translate, rotate and scale under save and restore, a skew through transform,
// and setTransform replacing the matrix.
function drawScene(ctx) {
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, 64, 64);
    ctx.save();
    ctx.translate(16, 16);
    ctx.rotate(Math.PI / 6);
    ctx.fillStyle = '#d03030';
    ctx.fillRect(-8, -5, 16, 10);
    ctx.restore();
    ctx.save();
    ctx.translate(36, 4);
    ctx.scale(2, 1.5);
    ctx.fillStyle = '#3030d0';
    ctx.fillRect(0, 0, 10, 8);
    ctx.restore();
    ctx.save();
    ctx.transform(1, 0, 0.5, 1, 4, 34);
    ctx.fillStyle = '#20a040';
    ctx.fillRect(0, 0, 20, 20);
    ctx.restore();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.translate(100, 100);
    ctx.setTransform(0, 1, -1, 0, 60, 36);
    ctx.fillStyle = '#e0a000';
    ctx.fillRect(0, 0, 20, 12);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
}
drawScene.probes = [[16, 16], [46, 10], [20, 44], [54, 46], [4, 60], [30, 30], [60, 62]];
