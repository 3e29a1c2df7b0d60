// The plug-in of the audio test: a native audio class that records what reaches it and
// reports playing back as the native player does.
tolvan_native.NativeAudio = function () {
    var callbacks = null;
    this.setCallbackObject = function (object) { callbacks = object; };
    this.load = function (path) { console.log('native load ' + path.slice(path.lastIndexOf('/') + 1)); };
    this.play = function () {
        console.log('native play');
        callbacks.onPlay();
    };
    this.onSetTimeCallback = function () {};
};
