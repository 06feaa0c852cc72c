/* Firmware node handles: what a firmware description (ACPI or a node made
 * up by a controller driver) of a device is known by. */
#ifndef _TAREL_FWNODE_H
#define _TAREL_FWNODE_H

struct fwnode_operations {
	int unused;
};

struct fwnode_handle {
	const struct fwnode_operations *ops;
};

#endif
