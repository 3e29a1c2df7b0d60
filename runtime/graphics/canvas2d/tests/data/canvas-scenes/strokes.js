// Strokes of widths 0.5 to 6: horizontal and diagonal lines, the three caps, a stroked
// rectangle and a closed triangle with its joins.
function drawScene(ctx) {
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, 64, 64);
    ctx.strokeStyle = '#000000';
    var widths = [0.5, 1, 1.5, 2, 3, 4, 6];
    for (var i = 0; i < widths.length; ++i) {
        ctx.lineWidth = widths[i];
        ctx.beginPath();
        ctx.moveTo(4, 4 + i * 6);
        ctx.lineTo(30, 4 + i * 6);
        ctx.stroke();
        ctx.beginPath();
        ctx.moveTo(34 + i * 4, 4);
        ctx.lineTo(40 + i * 4, 30);
        ctx.stroke();
    }
    ctx.lineWidth = 6;
    ctx.strokeStyle = '#2060c0';
    var caps = ['butt', 'round', 'square'];
    for (var c = 0; c < caps.length; ++c) {
        ctx.lineCap = caps[c];
        ctx.beginPath();
        ctx.moveTo(8 + c * 10, 50);
        ctx.lineTo(8 + c * 10, 58);
        ctx.stroke();
    }
    ctx.lineCap = 'butt';
    ctx.lineWidth = 2;
    ctx.strokeStyle = '#c03030';
    ctx.beginPath();
    ctx.rect(38, 36, 20, 10);
    ctx.stroke();
    ctx.lineWidth = 3;
    ctx.strokeStyle = '#208040';
    ctx.beginPath();
    ctx.moveTo(40, 60);
    ctx.lineTo(50, 50);
    ctx.lineTo(60, 60);
    ctx.closePath();
    ctx.stroke();
}
drawScene.probes = [[16, 40], [16, 38], [8, 54], [18, 54], [28, 54], [48, 41], [38, 41], [24, 46]];
