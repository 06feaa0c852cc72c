/* Loading modules on demand through the user-space helper. */
#ifndef _TAREL_KMOD_H
#define _TAREL_KMOD_H

#include <tarel/compiler.h>

extern "C" {
/* Asks for the module named by the format; with wait, returns once the
 * helper has finished: 0, or a negative error. */
__printf(2, 3) int __request_module(bool wait, const char *fmt, ...);
}

/* Temporary, for in-kernel tests while no module can be loaded: when set,
 * called with each name asked for. */
extern void (*request_module_test_hook)(const char *name);

#define request_module(mod...) __request_module(true, mod)
#define request_module_nowait(mod...) __request_module(false, mod)

#endif
