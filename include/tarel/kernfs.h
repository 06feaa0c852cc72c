/* Kernfs: the in-memory tree behind sysfs. */
#ifndef _TAREL_KERNFS_H
#define _TAREL_KERNFS_H

extern "C" {
void kernfs_init(void);
}

#endif
