/* The die chain: notifications from the trap and oops paths, which a
 * debugger, a probe or a test may consume. */
#ifndef _TAREL_KDEBUG_H
#define _TAREL_KDEBUG_H

#include <asm/kdebug.h>
#include <tarel/notifier.h>

struct pt_regs;

/* What the die chain passes to each block (the pointer argument). */
struct die_args {
	struct pt_regs *regs;
	const char *str;
	long err;
	int trapnr;
	int signr;
};

extern "C" {
/* 0; registering may sleep. */
int register_die_notifier(struct notifier_block *nb);
/* 0 or -ENOENT; waits for a grace period, so it sleeps. */
int unregister_die_notifier(struct notifier_block *nb);

/* Tells the die chain about an event; a result with NOTIFY_STOP_MASK
 * means a block handled it and the caller should go no further.  Any
 * context. */
int notify_die(enum die_val val, const char *str, struct pt_regs *regs, long err, int trap,
	       int sig);
}

#endif
