/* UTS namespaces: the names uname reports, and their sysctl files.
 *
 * uts_sem serialises writers of any namespace's names against readers;
 * the system calls copy through local buffers so that no user memory is
 * touched under it. */
#include <tarel/bug.h>
#include <tarel/ctype.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/nsproxy.h>
#include <tarel/rwsem.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>
#include <tarel/sysctl.h>
#include <tarel/uaccess.h>
#include <tarel/utsname.h>

extern "C" {
DECLARE_RWSEM(uts_sem);
}

static struct kmem_cache *uts_ns_cache;

struct new_utsname *utsname(void)
{
	return &current->nsproxy->uts_ns->name;
}

/* Temporary: new UTS namespaces come with namespace creation; until then
 * a set shares the one it was copied from, and a new one is refused with
 * -EINVAL. */
extern "C" struct uts_namespace *copy_utsname(unsigned long flags, struct user_namespace *user_ns,
					      struct uts_namespace *old_ns)
{
	BUG_ON(!old_ns);
	if (flags & CLONE_NEWUTS)
		return (struct uts_namespace *)ERR_PTR(-EINVAL);
	get_uts_ns(old_ns);
	return old_ns;
}

/* Temporary: only the initial namespace exists, and it is never
 * released. */
extern "C" void free_uts_ns(struct kref *kref)
{
	WARN_ONCE(1, "last reference of a UTS namespace dropped\n");
}

extern "C" size_t uname26_release(char *buf, size_t len, const char *release)
{
	const char *rest = release, *p;
	unsigned int ndots = 0, minor;
	int n;

	/* The numbers part ends at the third dot or the first character that
	 * is neither a digit nor a dot; the rest is kept as it is. */
	for (; *rest; rest++) {
		if (*rest == '.') {
			if (ndots >= 2)
				break;
			ndots++;
		} else if (!isdigit(*rest)) {
			break;
		}
	}
	/* The second number, raised by 60. */
	minor = 0;
	p = release;
	while (isdigit(*p))
		p++;
	if (*p == '.')
		for (p++; isdigit(*p); p++)
			minor = minor * 10 + (unsigned int)(*p - '0');
	minor += 60;
	if (len == 0)
		len = 1;
	if (len > __NEW_UTS_LEN + 1)
		len = __NEW_UTS_LEN + 1;
	n = snprintf(buf, len, "2.6.%u%s", minor, rest);
	return min((size_t)n, len - 1);
}

extern "C" int override_release(char __user *release, size_t len)
{
	char buf[__NEW_UTS_LEN + 1];
	size_t n;

	n = uname26_release(buf, len, init_uts_ns.name.release);
	return copy_to_user(release, buf, n + 1) ? -EFAULT : 0;
}

/* The field of the caller's namespace that a table row names in the
 * initial one. */
static char *get_uts(struct ctl_table *table)
{
	char *which = (char *)table->data;

	which = (which - (char *)&init_uts_ns) + (char *)current->nsproxy->uts_ns;
	return which;
}

extern "C" int proc_do_uts_string(struct ctl_table *table, int write, void __user *buffer,
				  size_t *lenp, loff_t *ppos)
{
	struct ctl_table uts_table;
	char tmp_data[__NEW_UTS_LEN + 1];
	int r;

	memcpy(&uts_table, table, sizeof(uts_table));
	uts_table.data = tmp_data;

	down_read(&uts_sem);
	memcpy(tmp_data, get_uts(table), sizeof(tmp_data));
	up_read(&uts_sem);
	r = proc_dostring(&uts_table, write, buffer, lenp, ppos);

	if (write) {
		/* Written back even when the text handler failed, as it may
		 * have stored part of the text. */
		down_write(&uts_sem);
		memcpy(get_uts(table), tmp_data, sizeof(tmp_data));
		up_write(&uts_sem);
		if (table->poll)
			proc_sys_poll_notify(table->poll);
	}
	return r;
}

/* Temporary: the rows of the five files and their poll records come with
 * the sysctl tables; until then there is no poller to wake. */
extern "C" void uts_proc_notify(enum uts_proc proc)
{
}

extern "C" void __init uts_ns_init(void)
{
	uts_ns_cache = kmem_cache_create("uts_namespace", sizeof(struct uts_namespace), 0,
					 SLAB_PANIC | SLAB_ACCOUNT, nullptr);
}
