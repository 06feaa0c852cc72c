/* The lock-debugging switch: lock checks stop at the first problem found,
 * since after that their reports would be noise. */
#ifndef _TAREL_DEBUG_LOCKS_H
#define _TAREL_DEBUG_LOCKS_H

#include <tarel/compiler.h>

extern "C" {
/* 1 while lock debugging is active. */
extern int debug_locks;
/* Non-zero: switching off prints nothing. */
extern int debug_locks_silent;

/* Switches lock debugging off; 1 if this call did so and it is not
 * silent (the caller then reports), else 0.  Any context. */
int debug_locks_off(void);
}

#endif
