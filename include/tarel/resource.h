/* Resource limits and usage records, as user space lays them out. */
#ifndef _TAREL_RESOURCE_H
#define _TAREL_RESOURCE_H

#include <tarel/types.h>

#define RLIMIT_CPU 0	     /* seconds */
#define RLIMIT_FSIZE 1	     /* bytes */
#define RLIMIT_DATA 2	     /* bytes */
#define RLIMIT_STACK 3	     /* bytes */
#define RLIMIT_CORE 4	     /* bytes */
#define RLIMIT_RSS 5	     /* bytes */
#define RLIMIT_NPROC 6	     /* processes */
#define RLIMIT_NOFILE 7	     /* files */
#define RLIMIT_MEMLOCK 8     /* bytes */
#define RLIMIT_AS 9	     /* bytes */
#define RLIMIT_LOCKS 10	     /* locks */
#define RLIMIT_SIGPENDING 11 /* queued signals */
#define RLIMIT_MSGQUEUE 12   /* bytes */
#define RLIMIT_NICE 13	     /* nice ceiling: 20 - nice */
#define RLIMIT_RTPRIO 14     /* real-time priority ceiling */
#define RLIMIT_RTTIME 15     /* microseconds of real-time running */
#define RLIM_NLIMITS 16

#define RLIM_INFINITY (~0UL)
#define RLIM64_INFINITY (~0ULL)

/* The default stack limit. */
#define _STK_LIM (8 * 1024 * 1024)
/* The default locked-memory limit. */
#define MLOCK_LIMIT (64 * 1024)
/* The default open-files limits. */
#define INR_OPEN_CUR 1024
#define INR_OPEN_MAX 4096
/* The default message-queue bytes limit. */
#define MQ_BYTES_MAX 819200

struct rlimit {
	unsigned long rlim_cur;
	unsigned long rlim_max;
};

struct rlimit64 {
	u64 rlim_cur;
	u64 rlim_max;
};

static_assert(sizeof(struct rlimit) == 16 && sizeof(struct rlimit64) == 16);

/* getpriority/setpriority selectors. */
#define PRIO_PROCESS 0
#define PRIO_PGRP 1
#define PRIO_USER 2

/* getrusage selectors. */
#define RUSAGE_SELF 0
#define RUSAGE_CHILDREN (-1)
#define RUSAGE_BOTH (-2)
#define RUSAGE_THREAD 1

#endif
