// An entry that throws while it runs.
throw new Error('stage3 entry throws');
