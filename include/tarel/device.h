/* Devices as the interrupt code sees them: the node a device is attached
 * to and the MSI descriptors of its message-signalled interrupts.  The
 * device model grows this structure; the members here keep their names. */
#ifndef _TAREL_DEVICE_H
#define _TAREL_DEVICE_H

#include <tarel/list.h>
#include <tarel/nodemask.h>

struct device {
	int numa_node;              /* NUMA_NO_NODE when unknown */
	struct list_head msi_list;  /* of struct msi_desc, by list */
};

static inline int dev_to_node(struct device *dev)
{
	return dev->numa_node;
}

#endif
