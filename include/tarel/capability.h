/* Capabilities: the privileges a task may hold, one bit each, and the
 * queries the rest of the system asks. */
#ifndef _TAREL_CAPABILITY_H
#define _TAREL_CAPABILITY_H

#include <tarel/types.h>

#define CAP_CHOWN 0
#define CAP_DAC_OVERRIDE 1
#define CAP_DAC_READ_SEARCH 2
#define CAP_FOWNER 3
#define CAP_FSETID 4
#define CAP_KILL 5
#define CAP_SETGID 6
#define CAP_SETUID 7
#define CAP_SETPCAP 8
#define CAP_TAREL_IMMUTABLE 9
#define CAP_NET_BIND_SERVICE 10
#define CAP_NET_BROADCAST 11
#define CAP_NET_ADMIN 12
#define CAP_NET_RAW 13
#define CAP_IPC_LOCK 14
#define CAP_IPC_OWNER 15
#define CAP_SYS_MODULE 16
#define CAP_SYS_RAWIO 17
#define CAP_SYS_CHROOT 18
#define CAP_SYS_PTRACE 19
#define CAP_SYS_PACCT 20
#define CAP_SYS_ADMIN 21
#define CAP_SYS_BOOT 22
#define CAP_SYS_NICE 23
#define CAP_SYS_RESOURCE 24
#define CAP_SYS_TIME 25
#define CAP_SYS_TTY_CONFIG 26
#define CAP_MKNOD 27
#define CAP_LEASE 28
#define CAP_AUDIT_WRITE 29
#define CAP_AUDIT_CONTROL 30
#define CAP_SETFCAP 31
#define CAP_MAC_OVERRIDE 32
#define CAP_MAC_ADMIN 33
#define CAP_SYSLOG 34
#define CAP_WAKE_ALARM 35
#define CAP_BLOCK_SUSPEND 36
#define CAP_AUDIT_READ 37
#define CAP_LAST_CAP 37

#define cap_valid(x) ((x) >= 0 && (x) <= CAP_LAST_CAP)

#define _KERNEL_CAPABILITY_U32S 2

typedef struct kernel_cap_struct {
	u32 cap[_KERNEL_CAPABILITY_U32S];
} kernel_cap_t;

#define CAP_TO_INDEX(x) ((x) >> 5)
#define CAP_TO_MASK(x) (1U << ((x) & 31))
/* Bits of the upper word that name capabilities. */
#define CAP_LAST_U32_VALID_MASK (CAP_TO_MASK(CAP_LAST_CAP + 1) - 1)
/* Every capability up to CAP_LAST_CAP. */
#define CAP_FULL_SET ((kernel_cap_t){ { ~0U, CAP_LAST_U32_VALID_MASK } })
#define CAP_EMPTY_SET ((kernel_cap_t){ { 0, 0 } })
/* The capabilities that override file-system checks: chown,
 * dac_override, dac_read_search, fowner, fsetid, tarel_immutable, mknod
 * and mac_override. */
#define CAP_FS_MASK_B0 0x0800021fU
#define CAP_FS_MASK_B1 0x1U
#define CAP_FS_SET ((kernel_cap_t){ { CAP_FS_MASK_B0, CAP_FS_MASK_B1 } })

/* Options of a capability check: audited (the default) or not. */
#define CAP_OPT_NONE 0x0
#define CAP_OPT_NOAUDIT 0x2

/* Secure bits. */
#define SECURE_NOROOT 0
#define SECURE_NOROOT_LOCKED 1
#define SECURE_NO_SETUID_FIXUP 2
#define SECURE_NO_SETUID_FIXUP_LOCKED 3
#define SECURE_KEEP_CAPS 4
#define SECURE_KEEP_CAPS_LOCKED 5
#define SECURE_NO_CAP_AMBIENT_RAISE 6
#define SECURE_NO_CAP_AMBIENT_RAISE_LOCKED 7
#define issecure_mask(x) (1U << (x))
#define SECUREBITS_DEFAULT 0U

static inline bool cap_raised(kernel_cap_t c, int cap)
{
	return c.cap[CAP_TO_INDEX(cap)] & CAP_TO_MASK(cap);
}

static inline void cap_raise(kernel_cap_t &c, int cap)
{
	c.cap[CAP_TO_INDEX(cap)] |= CAP_TO_MASK(cap);
}

static inline void cap_lower(kernel_cap_t &c, int cap)
{
	c.cap[CAP_TO_INDEX(cap)] &= ~CAP_TO_MASK(cap);
}

static inline kernel_cap_t cap_combine(kernel_cap_t a, kernel_cap_t b)
{
	return { { a.cap[0] | b.cap[0], a.cap[1] | b.cap[1] } };
}

static inline kernel_cap_t cap_intersect(kernel_cap_t a, kernel_cap_t b)
{
	return { { a.cap[0] & b.cap[0], a.cap[1] & b.cap[1] } };
}

static inline kernel_cap_t cap_drop(kernel_cap_t a, kernel_cap_t drop)
{
	return { { a.cap[0] & ~drop.cap[0], a.cap[1] & ~drop.cap[1] } };
}

static inline bool cap_isclear(kernel_cap_t a)
{
	return !(a.cap[0] | a.cap[1]);
}

/* Whether every capability of a is in set. */
static inline bool cap_issubset(kernel_cap_t a, kernel_cap_t set)
{
	return cap_isclear(cap_drop(a, set));
}

static inline kernel_cap_t cap_drop_fs_set(kernel_cap_t a)
{
	return cap_drop(a, CAP_FS_SET);
}

static inline kernel_cap_t cap_raise_fs_set(kernel_cap_t a, kernel_cap_t permitted)
{
	return cap_combine(a, cap_intersect(permitted, CAP_FS_SET));
}

struct cred;
struct file;
struct inode;
struct task_struct;
struct user_namespace;

extern "C" {
/* Whether the current task holds cap in the initial user namespace, or
 * in ns; success marks the task as having used a privilege. */
bool capable(int cap);
bool ns_capable(struct user_namespace *ns, int cap);
bool ns_capable_noaudit(struct user_namespace *ns, int cap);
/* Whether the credentials that opened file hold cap in ns. */
bool file_ns_capable(const struct file *file, struct user_namespace *ns, int cap);
/* Whether t's objective credentials hold cap (in ns, or in the initial
 * namespace); nothing is marked. */
bool has_ns_capability(struct task_struct *t, struct user_namespace *ns, int cap);
bool has_ns_capability_noaudit(struct task_struct *t, struct user_namespace *ns, int cap);
bool has_capability(struct task_struct *t, int cap);
bool has_capability_noaudit(struct task_struct *t, int cap);
/* Whether the caller holds cap in its own namespace over an inode whose
 * owner and group are mapped there. */
bool capable_wrt_inode_uidgid(const struct inode *inode, int cap);
bool privileged_wrt_inode_uidgid(struct user_namespace *ns, const struct inode *inode);
/* Whether tsk's tracer (if any) may trace in ns. */
bool ptracer_capable(struct task_struct *tsk, struct user_namespace *ns);

/* The capability rules, asked first by the security framework. */
int cap_capable(const struct cred *cred, struct user_namespace *targ_ns, int cap,
		unsigned int opts);
int cap_task_fix_setuid(struct cred *new_cred, const struct cred *old, int flags);
int cap_ptrace_access_check(struct task_struct *child, unsigned int mode);
}

#endif
