/* Capabilities: the privileges a task may hold, one bit each. */
#ifndef _TAREL_CAPABILITY_H
#define _TAREL_CAPABILITY_H

#include <tarel/types.h>

#define CAP_CHOWN 0
#define CAP_DAC_OVERRIDE 1
#define CAP_DAC_READ_SEARCH 2
#define CAP_FOWNER 3
#define CAP_FSETID 4
#define CAP_SYS_CHROOT 18
#define CAP_SYS_ADMIN 21
#define CAP_MKNOD 27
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
struct user_namespace;
struct inode;

extern "C" {
/* Whether the current task holds cap in ns. */
bool ns_capable(struct user_namespace *ns, int cap);
/* Whether the current task holds cap in its own namespace and the inode's
 * owner and group are mapped there. */
bool capable_wrt_inode_uidgid(const struct inode *inode, int cap);
bool privileged_wrt_inode_uidgid(struct user_namespace *ns, const struct inode *inode);
/* Whether the task holds cap, without an audit record of the check. */
bool has_capability_noaudit(struct task_struct *t, int cap);
/* Whether the current task holds cap (audited, marks privilege use). */
bool capable(int cap);
}

#endif
