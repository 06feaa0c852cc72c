/* Sysfs: the device model's file system. */
#ifndef _TAREL_SYSFS_H
#define _TAREL_SYSFS_H

extern "C" {
int sysfs_init(void);
}

#endif
