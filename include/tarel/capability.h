/* Capabilities: the privileges a task may hold, one bit each. */
#ifndef _TAREL_CAPABILITY_H
#define _TAREL_CAPABILITY_H

#include <tarel/types.h>

#define CAP_SYS_NICE 23
#define CAP_SYSLOG 34
#define CAP_LAST_CAP 37

typedef struct {
	u32 cap[2];
} kernel_cap_t;

#define CAP_TO_INDEX(x) ((x) >> 5)
#define CAP_TO_MASK(x) (1U << ((x) & 31))
/* Every capability up to CAP_LAST_CAP. */
#define CAP_FULL_SET ((kernel_cap_t){ { ~0U, CAP_TO_MASK(CAP_LAST_CAP + 1) - 1 } })

static inline bool cap_raised(kernel_cap_t c, int cap)
{
	return c.cap[CAP_TO_INDEX(cap)] & CAP_TO_MASK(cap);
}

struct task_struct;

extern "C" {
/* Whether the task holds cap, without an audit record of the check. */
bool has_capability_noaudit(struct task_struct *t, int cap);
/* Whether the current task holds cap (audited, marks privilege use). */
bool capable(int cap);
}

#endif
