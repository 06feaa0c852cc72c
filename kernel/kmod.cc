/* Loading modules on demand.
 *
 * Temporary: until the module loader and the user-mode helper land (this
 * file is then replaced), no module can be loaded, so every request fails
 * with -ENOENT as for a module that does not exist. */
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/kmod.h>

extern "C" int __request_module(bool wait, const char *fmt, ...)
{
	return -ENOENT;
}
EXPORT_SYMBOL(__request_module);
