/* Host stand-ins for kernel services that the units under test call but
 * that have no meaning in a test process.  Each keeps the kernel's name and
 * signature. */
