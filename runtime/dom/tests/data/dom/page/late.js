console.log('late.js runs', document.getElementsByTagName('canvas').length, document.getElementById('tail') == null);
