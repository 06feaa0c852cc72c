/* Evaluation helpers of namespace objects.
 *
 * Temporary: there is no namespace until the interpreter exists, so no
 * object is found. */

#include <tarel/acpi.h>

extern "C" acpi_status acpi_evaluate_integer(acpi_handle handle, const char *pathname, void *arguments,
					     unsigned long long *data)
{
	return AE_NOT_FOUND;
}
