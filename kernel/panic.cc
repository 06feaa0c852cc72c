/* Taint flags.
 *
 * Minimal for now: the taint word and add_taint, which parameter parsing
 * needs for unsafe parameters.  Panic, oops and warning handling, the taint
 * table and the switch-off of lock debugging for LOCKDEP_NOW_UNRELIABLE
 * join this file with their subsystem. */
#include <linux/panic.h>

extern "C" {

unsigned long tainted_mask;

void add_taint(unsigned int flag, enum lockdep_ok lockdep_ok)
{
	/* Bits are only ever set; an out-of-range flag records nothing. */
	if (flag >= sizeof(tainted_mask) * 8)
		return;
	__atomic_fetch_or(&tainted_mask, 1UL << flag, __ATOMIC_RELAXED);
}

}
