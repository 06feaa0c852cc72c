/* Signal sets and pending-signal queues. */
#ifndef _TAREL_SIGNAL_TYPES_H
#define _TAREL_SIGNAL_TYPES_H

#include <tarel/types.h>

#ifdef TAREL_HOSTED
/* Host test programs also see the C library's names. */
#define sigset_t tarel_sigset_t
#define sigismember tarel_sigismember
#define sigaddset tarel_sigaddset
#endif

#define _NSIG 64
#define _NSIG_BPW 64
#define _NSIG_WORDS (_NSIG / _NSIG_BPW)

/* Bit n - 1 stands for signal n. */
typedef struct {
	unsigned long sig[_NSIG_WORDS];
} sigset_t;

/* Signals sent and not yet taken: the set, and the queued records. */
struct sigpending {
	struct list_head list;
	sigset_t signal;
};

#define SIGKILL 9
#define SIGXFSZ 25

static inline int sigismember(const sigset_t *set, int sig)
{
	unsigned long n = (unsigned long)(sig - 1);

	return (set->sig[n / _NSIG_BPW] >> (n % _NSIG_BPW)) & 1;
}

static inline void sigaddset(sigset_t *set, int sig)
{
	unsigned long n = (unsigned long)(sig - 1);

	set->sig[n / _NSIG_BPW] |= 1UL << (n % _NSIG_BPW);
}

#endif
