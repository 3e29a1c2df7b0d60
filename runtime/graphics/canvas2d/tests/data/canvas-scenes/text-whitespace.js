// ASCII whitespace in drawn text is a space: a tab and a line break between letters draw no
// boxes, and the letters after them stand where a space puts them.
function drawScene(ctx) {
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, 64, 64);
    ctx.font = '20px Arial';
    ctx.fillStyle = '#000000';
    ctx.fillText('a\tb', 2, 24);
    ctx.strokeStyle = '#000000';
    ctx.strokeText('c\nd', 2, 52);
}
// Glyph outlines are anti-aliased differently from Chromium's.
drawScene.differentShare = 0.1;
drawScene.probes = [[15, 16], [16, 20], [17, 12], [15, 44], [16, 48], [17, 40]];
