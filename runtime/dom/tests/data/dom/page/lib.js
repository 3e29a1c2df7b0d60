console.log('lib.js runs', document.getElementById('main') == null ? 'before main' : 'after main');
var libValue = 'lib';
