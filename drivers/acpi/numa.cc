/* NUMA nodes of namespace objects (_PXM).
 *
 * Temporary: there is no namespace until the interpreter exists, so no
 * object has a node. */

#include <tarel/acpi.h>

extern "C" int acpi_get_node(acpi_handle handle)
{
	return -1;
}
