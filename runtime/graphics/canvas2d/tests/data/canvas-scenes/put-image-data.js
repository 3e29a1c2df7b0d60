// putImageData takes straight alpha, as getImageData gives it: translucent pixels put on a
// clear canvas, read back and put on another, both drawn over grey.
function drawScene(ctx, makeCanvas) {
    var first = makeCanvas(64, 32);
    var a = first.getContext('2d');
    var image = a.getImageData(0, 0, 64, 32);
    for (var i = 0; i < 64 * 32; ++i) {
        var left = i % 64 < 32;
        image.data.set(left ? [0, 128, 255, 102] : [200, 100, 50, 128], i * 4);
    }
    a.putImageData(image, 0, 0);
    var second = makeCanvas(64, 32);
    second.getContext('2d').putImageData(a.getImageData(0, 0, 64, 32), 0, 0);
    ctx.fillStyle = '#808080';
    ctx.fillRect(0, 0, 64, 64);
    ctx.drawImage(first, 0, 0);
    ctx.drawImage(second, 0, 32);
}
drawScene.probes = [[8, 8], [48, 8], [8, 48], [48, 48]];
