var declared = 'café';
