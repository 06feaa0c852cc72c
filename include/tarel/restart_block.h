/* How an interrupted system call is restarted: the task's restart record
 * (its function and the call's own data), set by the call before it
 * returns -ERESTART_RESTARTBLOCK and run by the restart_syscall call. */
#ifndef _TAREL_RESTART_BLOCK_H
#define _TAREL_RESTART_BLOCK_H

#include <tarel/compiler.h>
#include <tarel/types.h>

struct __kernel_timespec;
struct compat_timespec;
struct pollfd;

/* The layout of a sleep's remaining-time buffer. */
enum timespec_type {
	TT_NONE = 0,
	TT_NATIVE = 1,
	TT_COMPAT = 2,
};

struct restart_block {
	long (*fn)(struct restart_block *);
	union {
		struct {
			u32 __user *uaddr;
			u32 val;
			u32 flags;
			u32 bitset;
			u64 time;
			u32 __user *uaddr2;
		} futex;
		struct {
			clockid_t clockid;
			enum timespec_type type;
			union {
				struct __kernel_timespec __user *rmtp;
				struct compat_timespec __user *compat_rmtp;
			};
			u64 expires;
		} nanosleep;
		struct {
			struct pollfd __user *ufds;
			int nfds;
			int has_timeout;
			unsigned long tv_sec;
			unsigned long tv_nsec;
		} poll;
	};
};

extern "C" {
/* The restart function that refuses: -EINTR. */
long do_no_restart_syscall(struct restart_block *param);
}

#endif
