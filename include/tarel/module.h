/* Loadable modules: the references that keep a module's code loaded.
 *
 * Temporary: until the module loader exists (kernel/module.cc is replaced
 * by it), the only code is the image itself, named by a NULL module, for
 * which taking and dropping references does nothing and always succeeds. */
#ifndef _TAREL_MODULE_H
#define _TAREL_MODULE_H

#include <tarel/compiler.h>
#include <tarel/export.h>
#include <tarel/types.h>

struct module;

/* The module this unit is linked into; NULL for the image. */
#define THIS_MODULE ((struct module *)0)

extern "C" {
void __module_get(struct module *module);
bool try_module_get(struct module *module);
void module_put(struct module *module);
/* The module's name: "kernel" for code built into the image. */
const char *module_name(const struct module *mod);
/* Drops a reference on the module that holds the calling kernel thread's
 * code and ends the thread with code. */
void __noreturn __module_put_and_exit(struct module *mod, long code);
/* Lists the loaded modules in an oops or bug report. */
void print_modules(void);
}

#endif
