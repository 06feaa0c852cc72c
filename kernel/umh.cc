/* User-mode helpers. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: User-mode helpers come with processes. */
extern "C" int __usermodehelper_set_disable_depth(int depth)
{
	return 0;
}
