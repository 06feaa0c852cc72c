# In-kernel test boots are registered here once the runner exists.
