// Arcs and curves: a full circle, a clockwise and an anticlockwise part of a circle, a pie
// slice, a quadratic and a cubic curve stroked and a cubic shape filled.
function drawScene(ctx) {
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, 64, 64);
    ctx.fillStyle = '#3060d0';
    ctx.beginPath();
    ctx.arc(14, 14, 10, 0, Math.PI * 2);
    ctx.fill();
    ctx.strokeStyle = '#c02020';
    ctx.lineWidth = 3;
    ctx.beginPath();
    ctx.arc(44, 14, 9, 0, Math.PI * 0.75);
    ctx.stroke();
    ctx.strokeStyle = '#208020';
    ctx.beginPath();
    ctx.arc(44, 14, 5, 0, Math.PI * 0.75, true);
    ctx.stroke();
    ctx.fillStyle = '#e0a000';
    ctx.beginPath();
    ctx.moveTo(14, 44);
    ctx.arc(14, 44, 12, -Math.PI / 2, Math.PI / 3);
    ctx.closePath();
    ctx.fill();
    ctx.strokeStyle = '#000000';
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.moveTo(32, 34);
    ctx.quadraticCurveTo(48, 20, 62, 34);
    ctx.stroke();
    ctx.beginPath();
    ctx.moveTo(32, 44);
    ctx.bezierCurveTo(38, 30, 52, 58, 62, 40);
    ctx.stroke();
    ctx.fillStyle = '#8030a0';
    ctx.beginPath();
    ctx.moveTo(34, 62);
    ctx.bezierCurveTo(36, 46, 60, 46, 62, 62);
    ctx.closePath();
    ctx.fill();
}
drawScene.probes = [[14, 14], [8, 10], [20, 48], [4, 40], [48, 58], [48, 4], [2, 62]];
