/* UTS namespaces: the names uname reports. */
#ifndef _TAREL_UTSNAME_H
#define _TAREL_UTSNAME_H

#include <tarel/kref.h>
#include <tarel/ns_common.h>
#include <tarel/rwsem.h>
#include <tarel/types.h>

#define __NEW_UTS_LEN 64

/* The layout uname fills: six NUL-terminated fields of 65 bytes. */
struct new_utsname {
	char sysname[__NEW_UTS_LEN + 1];
	char nodename[__NEW_UTS_LEN + 1];
	char release[__NEW_UTS_LEN + 1];
	char version[__NEW_UTS_LEN + 1];
	char machine[__NEW_UTS_LEN + 1];
	char domainname[__NEW_UTS_LEN + 1];
};

static_assert(sizeof(struct new_utsname) == 390);

#define UTS_SYSNAME "Tarel"
#define UTS_NODENAME "(none)"
#define UTS_DOMAINNAME "(none)"
#define UTS_MACHINE "x86_64"

struct ucounts;
struct user_namespace;

struct uts_namespace {
	struct kref kref;
	struct new_utsname name;
	struct user_namespace *user_ns;
	struct ucounts *ucounts;
	struct ns_common ns;
};

/* The sysctl files of the names, in the order of their table. */
enum uts_proc {
	UTS_PROC_OSTYPE,
	UTS_PROC_OSRELEASE,
	UTS_PROC_VERSION,
	UTS_PROC_HOSTNAME,
	UTS_PROC_DOMAINNAME,
};

struct ctl_table;

extern "C" {
extern struct uts_namespace init_uts_ns;
/* Guards the names of every UTS namespace. */
extern struct rw_semaphore uts_sem;

struct uts_namespace *copy_utsname(unsigned long flags, struct user_namespace *user_ns,
				   struct uts_namespace *old_ns);
void free_uts_ns(struct kref *kref);
void uts_ns_init(void);
void uts_proc_notify(enum uts_proc proc);
int proc_do_uts_string(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		       loff_t *ppos);
/* Writes release's 2.6-series form (for the UNAME26 personality) into
 * the user's field of len bytes; 0, or the bytes not copied. */
int override_release(char __user *release, size_t len);
/* The 2.6-series form of release into buf (at most len bytes with the
 * terminating NUL; a len of 0 counts as 1, more than 65 as 65); the
 * string's length. */
size_t uname26_release(char *buf, size_t len, const char *release);
}

static inline void get_uts_ns(struct uts_namespace *ns)
{
	kref_get(&ns->kref);
}

static inline void put_uts_ns(struct uts_namespace *ns)
{
	kref_put(&ns->kref, free_uts_ns);
}

/* The names of the current task's UTS namespace. */
struct new_utsname *utsname(void);
/* The initial namespace's names, for the kernel's own messages. */
static inline struct new_utsname *init_utsname(void)
{
	return &init_uts_ns.name;
}

#endif
