/* The tick counter's storage.  The timer interrupt advances it once it
 * exists; until then it stays at 0, and code that waits on it must also
 * bound its wait otherwise. */
#include <tarel/jiffies.h>

extern "C" {
u64 jiffies_64;
extern unsigned long volatile jiffies __attribute__((alias("jiffies_64")));
}
