/* The start-up trace points of the initcall levels. */
#ifndef _TRACE_INITCALL_H
#define _TRACE_INITCALL_H

#include <tarel/init.h>
#include <tarel/tracepoint.h>

DECLARE_TRACE(initcall_level, TP_PROTO(const char *level), TP_ARGS(level))
DECLARE_TRACE(initcall_start, TP_PROTO(initcall_t func), TP_ARGS(func))
DECLARE_TRACE(initcall_finish, TP_PROTO(initcall_t func, int ret), TP_ARGS(func, ret))

#endif
