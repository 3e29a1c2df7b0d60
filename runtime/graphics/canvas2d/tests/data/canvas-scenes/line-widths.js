// Fractional line widths: lines of 0.5, 1.5 and 2.5 pixels, horizontal and vertical, on whole
// and half pixel positions.
function drawScene(ctx) {
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, 64, 64);
    ctx.strokeStyle = '#000000';
    [[0.5, 8.5], [1.5, 20.5], [2.5, 32], [0.5, 44], [1.5, 54]].forEach(function (line) {
        ctx.lineWidth = line[0];
        ctx.beginPath();
        ctx.moveTo(2, line[1]);
        ctx.lineTo(40, line[1]);
        ctx.moveTo(line[1] + 6, 2);
        ctx.lineTo(line[1] + 6, 62);
        ctx.stroke();
    });
}
drawScene.probes = [[30, 8], [30, 20], [30, 32], [30, 31], [30, 44], [30, 43], [30, 54], [14, 60], [26, 60],
                    [38, 60], [38, 61], [50, 60], [60, 60]];
