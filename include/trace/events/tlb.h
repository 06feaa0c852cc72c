/* The TLB flush trace point: why a processor flushed (enum
 * tlb_flush_reason) and how many 4 KiB pages, all ones for everything,
 * 0 when nothing needed flushing. */
#ifndef _TRACE_TLB_H
#define _TRACE_TLB_H

#include <tarel/tracepoint.h>

DECLARE_TRACE(tlb_flush, TP_PROTO(int reason, unsigned long pages), TP_ARGS(reason, pages))

#endif
