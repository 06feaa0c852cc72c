/* Signal sets and pending-signal queues. */
#ifndef _TAREL_SIGNAL_TYPES_H
#define _TAREL_SIGNAL_TYPES_H

#include <tarel/types.h>

#ifdef TAREL_HOSTED
/* Host test programs also see the C library's names. */
#define sigset_t tarel_sigset_t
#define sigismember tarel_sigismember
#define sigaddset tarel_sigaddset
#define sigemptyset tarel_sigemptyset
#define sigaction tarel_sigaction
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

typedef void __signalfn_t(int);
typedef __signalfn_t __user *__sighandler_t;
typedef void __restorefn_t(void);
typedef __restorefn_t __user *__sigrestore_t;

/* Handler values that are not addresses. */
#define SIG_DFL ((__sighandler_t)0) /* the default action */
#define SIG_IGN ((__sighandler_t)1) /* ignore the signal */
#define SIG_ERR ((__sighandler_t)-1)

/* Host test programs may see the C library's sa_handler macro. */
#pragma push_macro("sa_handler")
#undef sa_handler
struct sigaction {
	__sighandler_t sa_handler;
	unsigned long sa_flags;
	__sigrestore_t sa_restorer;
	sigset_t sa_mask;
};
#pragma pop_macro("sa_handler")

/* A signal's disposition as a thread group keeps it. */
struct k_sigaction {
	struct sigaction sa;
};

static inline int sigismember(const sigset_t *set, int sig)
{
	unsigned long n = (unsigned long)(sig - 1);

	return (set->sig[n / _NSIG_BPW] >> (n % _NSIG_BPW)) & 1;
}

static inline void sigemptyset(sigset_t *set)
{
	for (int i = 0; i < _NSIG_WORDS; i++)
		set->sig[i] = 0;
}

static inline void sigaddset(sigset_t *set, int sig)
{
	unsigned long n = (unsigned long)(sig - 1);

	set->sig[n / _NSIG_BPW] |= 1UL << (n % _NSIG_BPW);
}

#endif
