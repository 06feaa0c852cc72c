/* Running minimum or maximum of a measurement over a sliding time window,
 * in constant space: the best, second-best and third-best samples of the
 * window, each from a later sub-window than the one before it. */
#ifndef _TAREL_WIN_MINMAX_H
#define _TAREL_WIN_MINMAX_H

#include <tarel/types.h>

struct minmax_sample {
	u32 t; /* time the sample was taken */
	u32 v; /* its value */
};

struct minmax {
	struct minmax_sample s[3];
};

static inline u32 minmax_get(const struct minmax *m)
{
	return m->s[0].v;
}

static inline u32 minmax_reset(struct minmax *m, u32 t, u32 meas)
{
	struct minmax_sample val = { .t = t, .v = meas };

	m->s[2] = m->s[1] = m->s[0] = val;
	return m->s[0].v;
}

extern "C" {
u32 minmax_running_max(struct minmax *m, u32 win, u32 t, u32 meas);
u32 minmax_running_min(struct minmax *m, u32 win, u32 t, u32 meas);
}

#endif
