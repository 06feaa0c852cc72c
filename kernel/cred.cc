/* Credentials. */

#include <tarel/cred.h>
#include <tarel/errno.h>
#include <tarel/start_kernel.h>

extern "C" {
/* The credentials of the boot task and, until processes exist, of every
 * task: root in every ID, every capability. */
struct cred init_cred = {
	.cap_effective = CAP_FULL_SET,
};
}

/* Temporary: Credentials come with processes. */
extern "C" void cred_init(void)
{
}
