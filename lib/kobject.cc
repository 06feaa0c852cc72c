/* Kernel objects.
 *
 * Temporary: a named record without a sysfs directory, until the device
 * model brings kobjects. */
#include <tarel/kobject.h>
#include <tarel/slab.h>

extern "C" struct kobject *kobject_create_and_add(const char *name, struct kobject *parent)
{
	struct kobject *kobj = (struct kobject *)kzalloc(sizeof(*kobj), GFP_KERNEL);

	if (!kobj)
		return nullptr;
	kobj->name = name;
	kobj->parent = parent;
	return kobj;
}
