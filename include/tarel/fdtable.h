/* Descriptor tables. */
#ifndef _TAREL_FDTABLE_H
#define _TAREL_FDTABLE_H

/* The largest descriptor table a process may have (the open-files hard
 * limit cannot pass it). */
#define NR_OPEN_DEFAULT_MAX (1024 * 1024)

extern "C" {
extern unsigned int sysctl_nr_open;
}

#endif
