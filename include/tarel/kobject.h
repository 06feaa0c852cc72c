/* Kernel objects: the named, counted objects behind sysfs directories.
 *
 * Temporary: a named record only, until the device model brings kobjects
 * with their counts, types and sysfs directories. */
#ifndef _TAREL_KOBJECT_H
#define _TAREL_KOBJECT_H

struct kobject {
	const char *name;
	struct kobject *parent;
};

extern "C" {
struct kobject *kobject_create_and_add(const char *name, struct kobject *parent);
}

#endif
