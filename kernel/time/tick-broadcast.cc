/* Tick broadcast. */

/* Temporary: the broadcast device comes with the tick; no processor's
 * broadcast wake-up can have expired yet. */
extern "C" int tick_check_broadcast_expired(void)
{
	return 0;
}
