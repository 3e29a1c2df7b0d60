// Solid fills: rectangles at whole and half pixels, a triangle, a self-crossing star (nonzero
// winding fills its centre) and a translucent colour over them.
function drawScene(ctx) {
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, 64, 64);
    ctx.fillStyle = '#d02020';
    ctx.fillRect(4, 4, 24, 16);
    ctx.fillStyle = 'rgb(32, 160, 64)';
    ctx.fillRect(30.5, 4.5, 20, 15);
    ctx.fillStyle = 'blue';
    ctx.beginPath();
    ctx.moveTo(6, 60);
    ctx.lineTo(28, 26);
    ctx.lineTo(30, 58);
    ctx.closePath();
    ctx.fill();
    ctx.fillStyle = '#f0a000';
    ctx.beginPath();
    ctx.moveTo(47, 24);
    ctx.lineTo(56, 58);
    ctx.lineTo(33, 37);
    ctx.lineTo(61, 37);
    ctx.lineTo(38, 58);
    ctx.closePath();
    ctx.fill();
    ctx.fillStyle = 'rgba(0, 0, 255, 0.5)';
    ctx.fillRect(20, 12, 16, 20);
}
drawScene.probes = [[10, 10], [40, 10], [24, 16], [32, 28], [18, 50], [47, 42], [37, 46], [60, 4]];
