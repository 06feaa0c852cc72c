/* The scheduling tick and tickless idle. */

/* Temporary: stopping and restarting the tick around idle periods comes
 * with the tick; until then the idle loop's calls do nothing. */
extern "C" void tick_nohz_idle_enter(void)
{
}

/* Temporary: comes with the tick. */
extern "C" void tick_nohz_idle_exit(void)
{
}

/* Temporary: comes with the tick. */
extern "C" void tick_nohz_idle_stop_tick(void)
{
}

/* Temporary: comes with the tick. */
extern "C" void tick_nohz_idle_restart_tick(void)
{
}

/* Temporary: comes with the tick. */
extern "C" void tick_nohz_idle_retain_tick(void)
{
}
