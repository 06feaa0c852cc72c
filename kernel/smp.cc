/* Processor numbering shared by the SMP code. */
#include <linux/cpumask.h>

extern "C" {
/* One more than the highest possible CPU number.  Every CPU number counts
 * as valid until start-up (setup_nr_cpu_ids) narrows it to the possible
 * mask. */
unsigned int nr_cpu_ids = NR_CPUS;
}
