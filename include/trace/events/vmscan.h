/* Trace points of reclaim: each shrinker call's arithmetic and outcome. */
#ifndef _TRACE_VMSCAN_H
#define _TRACE_VMSCAN_H

#include <tarel/shrinker.h>
#include <tarel/tracepoint.h>
#include <tarel/types.h>

DECLARE_TRACE(mm_shrink_slab_start,
	      TP_PROTO(struct shrinker *shr, struct shrink_control *sc, long nr_objects_to_shrink,
		       unsigned long cache_items, unsigned long long delta, unsigned long total_scan, int priority),
	      TP_ARGS(shr, sc, nr_objects_to_shrink, cache_items, delta, total_scan, priority))
DECLARE_TRACE(mm_shrink_slab_end,
	      TP_PROTO(struct shrinker *shr, int nid, int shrinker_retval, long unused_scan_cnt,
		       long new_scan_cnt, long total_scan),
	      TP_ARGS(shr, nid, shrinker_retval, unused_scan_cnt, new_scan_cnt, total_scan))

#endif
