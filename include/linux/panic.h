/* Taints: one word of flags recording, for the rest of the boot, events
 * that make later bug reports less trustworthy.
 *
 * Minimal for now: only what parameter parsing records (the user taint of
 * an unsafe parameter).  The taint table, test_taint and the lock-debugging
 * switch of LOCKDEP_NOW_UNRELIABLE come with panic and oops handling. */
#ifndef _LINUX_PANIC_H
#define _LINUX_PANIC_H

#include <linux/compiler.h>

/* Bit numbers in tainted_mask. */
#define TAINT_USER 6

enum lockdep_ok {
	LOCKDEP_STILL_OK = 0,
	LOCKDEP_NOW_UNRELIABLE = 1,
};

extern "C" {
extern unsigned long tainted_mask;
/* Sets bit flag of tainted_mask; bits are never cleared. */
void add_taint(unsigned int flag, enum lockdep_ok lockdep_ok);
}

#endif
