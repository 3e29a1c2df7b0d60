// Whole circles as games draw them (a full turn begun on a new path and filled in a solid
// colour): radii from one pixel up, centres on and between pixels, a translucent colour, global
// alpha, a closed one, an anticlockwise one, under uniform scale, rotation and a mirror, and an
// ellipse from an uneven scale. Then boxes on whole pixels under transforms: scaled, turned by a
// quarter, mirrored, with negative sizes, and one off the pixel grid.
function drawScene(ctx) {
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, 64, 64);
    ctx.fillStyle = '#000000';
    ctx.fillRect(48, 0, 16, 8);

    var circles = [[4, 6, 1, '#3060d0'], [11.5, 6.5, 2.5, '#c02020'], [22, 7, 4, '#208020'],
                   [36.5, 8, 6.3, 'rgba(0, 0, 160, 0.6)']];
    circles.forEach(function (c) {
        ctx.fillStyle = c[3];
        ctx.beginPath();
        ctx.arc(c[0], c[1], c[2], 0, Math.PI * 2);
        ctx.fill();
    });
    ctx.globalAlpha = 0.5;
    ctx.fillStyle = '#e0a000';
    ctx.beginPath();
    ctx.arc(55, 8, 6, 0, Math.PI * 2);
    ctx.fill();
    ctx.globalAlpha = 1;

    ctx.fillStyle = '#8030a0';
    ctx.save();
    ctx.translate(8, 25);
    ctx.scale(1.5, 1.5);
    ctx.beginPath();
    ctx.arc(0, 0, 4, 0, Math.PI * 2);
    ctx.fill();
    ctx.restore();
    ctx.save();
    ctx.translate(22, 25);
    ctx.rotate(0.7);
    ctx.beginPath();
    ctx.arc(2, 0, 5, 0, Math.PI * 2, true);
    ctx.closePath();
    ctx.fill();
    ctx.restore();
    ctx.fillStyle = '#d03030';
    ctx.setTransform(-1, 0, 0, 1, 40, 25);
    ctx.beginPath();
    ctx.arc(2.5, 0.5, 5, 0, Math.PI * 2);
    ctx.fill();
    ctx.setTransform(2, 0, 0, 1, 54, 25);
    ctx.beginPath();
    ctx.arc(0, 0, 4, 0, Math.PI * 2);
    ctx.fill();
    ctx.setTransform(1, 0, 0, 1, 0, 0);

    ctx.fillStyle = '#3060d0';
    ctx.save();
    ctx.translate(2, 36);
    ctx.scale(2, 2);
    ctx.fillRect(0, 0, 5, 4);
    ctx.restore();
    ctx.fillStyle = '#20a040';
    ctx.setTransform(0, 1, -1, 0, 26, 36);
    ctx.fillRect(0, 0, 8, 10);
    ctx.fillStyle = '#e0a000';
    ctx.setTransform(-1, 0, 0, 1, 40, 36);
    ctx.fillRect(0, 0, 10, 8);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = 'rgba(200, 0, 0, 0.5)';
    ctx.fillRect(62, 46, -18, -8);
    ctx.fillStyle = '#000000';
    ctx.fillRect(2.5, 50.5, 20, 9);
    ctx.fillStyle = '#3060d0';
    ctx.beginPath();
    ctx.arc(40, 55, 7.5, 0, Math.PI * 2);
    ctx.fill();
}
drawScene.probes = [[11, 6], [22, 7], [36, 8], [55, 8], [49, 1], [8, 25], [24, 26], [38, 25], [54, 25],
                    [60, 25], [6, 40], [20, 40], [35, 40], [55, 42], [12, 55], [40, 55], [2, 62]];
