# User-space test boots are registered here once the archive builder exists.
