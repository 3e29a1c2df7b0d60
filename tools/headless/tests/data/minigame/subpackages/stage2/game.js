console.log('stage2 runs with ' + require('./part').name);
