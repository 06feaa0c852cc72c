/* The power-management core: its notifier chain. */
#include <tarel/notifier.h>
#include <tarel/suspend.h>

/* Temporary: the chain comes with power management; until then no
 * transition exists to notify, and a registration is accepted. */
extern "C" int register_pm_notifier(struct notifier_block *nb)
{
	return 0;
}
