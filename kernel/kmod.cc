/* Loading modules on demand.
 *
 * Temporary: until the module loader and the user-mode helper land (this
 * file is then replaced), no module can be loaded, so every request fails
 * with -ENOENT as for a module that does not exist.  In-kernel tests may
 * watch the names asked for through request_module_test_hook. */
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/kmod.h>
#include <tarel/sprintf.h>
#include <tarel/stdarg.h>

void (*request_module_test_hook)(const char *name);

extern "C" int __request_module(bool wait, const char *fmt, ...)
{
	void (*hook)(const char *name) = __atomic_load_n(&request_module_test_hook, __ATOMIC_ACQUIRE);

	if (hook) {
		char name[64];
		va_list args;

		va_start(args, fmt);
		vsnprintf(name, sizeof(name), fmt, args);
		va_end(args);
		hook(name);
	}
	return -ENOENT;
}
EXPORT_SYMBOL(__request_module);
