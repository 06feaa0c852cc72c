/* Secure computing: system-call filters.
 *
 * Temporary: no task can install a filter yet, so the seccomp thread flag
 * is never set; the filter code replaces this and allows every call. */
#include <tarel/seccomp.h>

extern "C" int __secure_computing(const struct seccomp_data *sd)
{
	return 0;
}
