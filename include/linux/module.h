/* Loadable modules: the references that keep a module's code loaded.
 *
 * Temporary: until the module loader exists (kernel/module.cc is replaced
 * by it), the only code is the image itself, named by a NULL module, for
 * which taking and dropping references does nothing and always succeeds. */
#ifndef _LINUX_MODULE_H
#define _LINUX_MODULE_H

#include <linux/compiler.h>
#include <linux/export.h>
#include <linux/types.h>

struct module;

/* The module this unit is linked into; NULL for the image. */
#define THIS_MODULE ((struct module *)0)

extern "C" {
void __module_get(struct module *module);
bool try_module_get(struct module *module);
void module_put(struct module *module);
}

#endif
