/* System suspend. */
#include <tarel/suspend.h>

extern "C" {
/* Set from the suspend entry to its exit.  Temporary: no transition
 * exists yet, so it stays false until system suspend comes with power
 * management. */
bool pm_in_action;
}
