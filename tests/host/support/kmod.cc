/* Host stand-in for loading modules on demand: nothing can be loaded
 * (-ENOENT, as in the image until the loader lands), and every name asked
 * for is recorded for the tests. */
#include <tarel/errno.h>
#include <tarel/kmod.h>
#include <tarel/sprintf.h>
#include <tarel/stdarg.h>

#include "host_services.h"

char tarel_host_requested_modules[8][64];
int tarel_host_nr_requested_modules;

extern "C" int __request_module(bool wait, const char *fmt, ...)
{
	va_list args;
	int slot = tarel_host_nr_requested_modules++ % 8;

	va_start(args, fmt);
	vsnprintf(tarel_host_requested_modules[slot], sizeof(tarel_host_requested_modules[0]), fmt, args);
	va_end(args);
	return -ENOENT;
}
