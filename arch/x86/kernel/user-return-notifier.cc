/* Callbacks run on the return to user mode.
 *
 * Temporary: nothing registers one yet (hypervisor support does), so the
 * thread flag is never set; the notifier chain replaces this. */

extern "C" void fire_user_return_notifiers(void)
{
}
