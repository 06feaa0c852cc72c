/* Windowed running minimum and maximum (after Kathleen Nichols' algorithm).
 *
 * s[0] is the best sample in the window, s[1] the best one taken after
 * s[0], s[2] the best one taken after s[1].  When s[0] ages out, s[1]
 * takes over without a rescan.  Time and window are in the caller's units;
 * all arithmetic is 32-bit unsigned, so time may wrap. */
#include <tarel/compiler.h>
#include <tarel/export.h>
#include <tarel/win_minmax.h>

/* Ages samples out of the window and keeps s[1] and s[2] from later
 * sub-windows, so a replacement is always at hand. */
static u32 minmax_subwin_update(struct minmax *m, u32 win, const struct minmax_sample *val)
{
	u32 dt = val->t - m->s[0].t;

	if (unlikely(dt > win)) {
		/* The best has left the window: promote the others; the
		 * second best may have left as well. */
		m->s[0] = m->s[1];
		m->s[1] = m->s[2];
		m->s[2] = *val;
		if (unlikely(val->t - m->s[0].t > win)) {
			m->s[0] = m->s[1];
			m->s[1] = m->s[2];
			m->s[2] = *val;
		}
	} else if (unlikely(m->s[1].t == m->s[0].t) && dt > win / 4) {
		/* A quarter of the window passed without a second choice:
		 * take one from the second quarter. */
		m->s[2] = m->s[1] = *val;
	} else if (unlikely(m->s[2].t == m->s[1].t) && dt > win / 2) {
		/* Half the window passed without a third choice: take one
		 * from the second half. */
		m->s[2] = *val;
	}
	return m->s[0].v;
}

extern "C" u32 minmax_running_max(struct minmax *m, u32 win, u32 t, u32 meas)
{
	struct minmax_sample val = { .t = t, .v = meas };

	/* A new best, or nothing left in the window: start over. */
	if (unlikely(val.v >= m->s[0].v) || unlikely(val.t - m->s[2].t > win))
		return minmax_reset(m, t, meas);

	if (unlikely(val.v >= m->s[1].v))
		m->s[2] = m->s[1] = val;
	else if (unlikely(val.v >= m->s[2].v))
		m->s[2] = val;

	return minmax_subwin_update(m, win, &val);
}
EXPORT_SYMBOL(minmax_running_max);

extern "C" u32 minmax_running_min(struct minmax *m, u32 win, u32 t, u32 meas)
{
	struct minmax_sample val = { .t = t, .v = meas };

	if (unlikely(val.v <= m->s[0].v) || unlikely(val.t - m->s[2].t > win))
		return minmax_reset(m, t, meas);

	if (unlikely(val.v <= m->s[1].v))
		m->s[2] = m->s[1] = val;
	else if (unlikely(val.v <= m->s[2].v))
		m->s[2] = val;

	return minmax_subwin_update(m, win, &val);
}
EXPORT_SYMBOL(minmax_running_min);
