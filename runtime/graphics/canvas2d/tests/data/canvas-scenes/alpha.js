// globalAlpha over solid and translucent colours, over a path and reset to 1.
function drawScene(ctx) {
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, 64, 64);
    ctx.fillStyle = '#000000';
    ctx.fillRect(0, 24, 64, 16);
    ctx.globalAlpha = 0.5;
    ctx.fillStyle = '#ff0000';
    ctx.fillRect(4, 4, 24, 56);
    ctx.globalAlpha = 0.25;
    ctx.fillStyle = 'rgba(0, 0, 255, 0.5)';
    ctx.fillRect(36, 4, 24, 56);
    ctx.globalAlpha = 0.75;
    ctx.fillStyle = '#00c000';
    ctx.beginPath();
    ctx.arc(32, 52, 8, 0, Math.PI * 2);
    ctx.fill();
    ctx.globalAlpha = 1;
    ctx.fillStyle = '#ffff00';
    ctx.fillRect(28, 4, 8, 8);
}
drawScene.probes = [[16, 10], [16, 32], [48, 10], [48, 32], [32, 52], [32, 8], [2, 2]];
