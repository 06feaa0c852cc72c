/* Secure computing: system-call filters.
 *
 * Temporary: no task can install a filter yet, so the seccomp thread flag
 * is never set and every task runs in mode 0 (disabled); the filter code
 * replaces this, allowing every call and setting no mode until then. */
#include <tarel/errno.h>
#include <tarel/seccomp.h>

extern "C" int __secure_computing(const struct seccomp_data *sd)
{
	return 0;
}

extern "C" long prctl_get_seccomp(void)
{
	return 0;
}

extern "C" long prctl_set_seccomp(unsigned long seccomp_mode, void __user *filter)
{
	return -EINVAL;
}
