/* The machine-identification tables. */

#include <tarel/dmi.h>

/* Temporary: the tables are read with the firmware interfaces; until then
 * no field is known, so none matches. */
extern "C" bool dmi_match(enum dmi_field f, const char *str)
{
	return false;
}
