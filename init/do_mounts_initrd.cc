/* The initial RAM disk. */

#include <tarel/init.h>

extern "C" {
/* The archive's place in the direct map, set when the boot loader passed
 * one; 0 otherwise. */
unsigned long initrd_start, initrd_end;
/* Set where the archive may lie below the start of usable memory. */
int initrd_below_start_ok;
}
