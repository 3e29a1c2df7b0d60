// Throws on its first evaluation only.
GameGlobal.flakyRuns = (GameGlobal.flakyRuns || 0) + 1;
exports.run = GameGlobal.flakyRuns;
if (GameGlobal.flakyRuns === 1)
    throw new Error('first run fails');
