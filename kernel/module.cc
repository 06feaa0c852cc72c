/* Module references.
 *
 * Temporary: the module loader replaces this file.  With no loadable
 * modules yet, every caller passes the image (NULL), which is never
 * unloaded: references on it need no counting. */
#include <tarel/export.h>
#include <tarel/module.h>

extern "C" void __module_get(struct module *module)
{
}
EXPORT_SYMBOL(__module_get);

extern "C" bool try_module_get(struct module *module)
{
	return true;
}
EXPORT_SYMBOL(try_module_get);

extern "C" void module_put(struct module *module)
{
}
EXPORT_SYMBOL(module_put);

extern "C" const char *module_name(const struct module *mod)
{
	return "kernel";
}
EXPORT_SYMBOL(module_name);

#include <tarel/printk.h>

/* The list of loaded modules for oops and bug reports; none can be loaded
 * yet, so the list is empty. */
extern "C" void print_modules(void)
{
	printk(KERN_DEFAULT "Modules linked in:\n");
}
