// A linear gradient of three stops across a rectangle, a diagonal one, and a radial gradient
// between two circles filling a disc.
function drawScene(ctx) {
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, 64, 64);
    var linear = ctx.createLinearGradient(4, 0, 60, 0);
    linear.addColorStop(0, '#ff0000');
    linear.addColorStop(0.5, '#ffff00');
    linear.addColorStop(1, '#0000ff');
    ctx.fillStyle = linear;
    ctx.fillRect(4, 4, 56, 12);
    var diagonal = ctx.createLinearGradient(4, 20, 28, 60);
    diagonal.addColorStop(0, 'black');
    diagonal.addColorStop(1, 'white');
    ctx.fillStyle = diagonal;
    ctx.fillRect(4, 20, 24, 40);
    var radial = ctx.createRadialGradient(46, 40, 2, 46, 40, 16);
    radial.addColorStop(0, '#00ff00');
    radial.addColorStop(1, '#004000');
    ctx.fillStyle = radial;
    ctx.beginPath();
    ctx.arc(46, 40, 16, 0, Math.PI * 2);
    ctx.fill();
}
drawScene.probes = [[4, 10], [32, 10], [59, 10], [16, 40], [46, 40], [54, 40], [40, 46]];
