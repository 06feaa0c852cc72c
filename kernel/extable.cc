/* The kernel's exception table. */

#include <linux/start_kernel.h>

/* Sorting the image's exception table comes with the exception-table
 * search; nothing to sort until then. */
extern "C" void sort_main_extable(void)
{
}
