// The fixture game: runs the scenario its launch options name, then asks to exit.
var scenario = wx.getLaunchOptionsSync().scenario;
console.log('launched ' + typeof tolvan_native + ' ' + typeof wx.customPromise + ' ' + typeof GameGlobal.sharedCanvas);
require('./scenarios/' + scenario);
