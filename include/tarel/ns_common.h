/* The part every namespace record embeds: what the namespace file system
 * needs to show it as a file. */
#ifndef _TAREL_NS_COMMON_H
#define _TAREL_NS_COMMON_H

#include <tarel/atomic.h>

struct proc_ns_operations;

struct ns_common {
	/* The dentry of the namespace file, once one was made. */
	atomic_long_t stashed;
	const struct proc_ns_operations *ops;
	/* Its inode number in the namespace file system. */
	unsigned int inum;
};

#endif
