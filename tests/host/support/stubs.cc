/* Host stand-ins for kernel services that the units under test call but
 * that have no meaning in a test process.  Each keeps the kernel's name and
 * signature. */

#include <tarel/cpu.h>

/* A test process changes its CPU masks only between cases: the hot-plug
 * read lock has nothing to keep still. */
extern "C" void cpus_read_lock(void)
{
}

extern "C" void cpus_read_unlock(void)
{
}
