/* Tracepoints: named instrumentation points compiled into the code.  While
 * nobody listens a call site costs a test of its static key; once probes
 * are attached it calls each with its data pointer and the arguments. */
#ifndef _TAREL_TRACEPOINT_H
#define _TAREL_TRACEPOINT_H

#include <tarel/compiler.h>
#include <tarel/cpumask.h>
#include <tarel/jump_label.h>
#include <tarel/preempt.h>
#include <tarel/rcupdate.h>
#include <tarel/smp.h>
#include <tarel/types.h>

struct module;

struct tracepoint_func {
	void *func;
	void *data;
	int prio;
};

struct tracepoint {
	const char *name;
	struct static_key key;
	int (*regfunc)(void);
	void (*unregfunc)(void);
	struct tracepoint_func *funcs;
};

#define TRACEPOINT_DEFAULT_PRIO 10

typedef int tracepoint_ptr_t;

extern "C" {
int tracepoint_probe_register(struct tracepoint *tp, void *probe, void *data);
int tracepoint_probe_register_prio(struct tracepoint *tp, void *probe, void *data, int prio);
int tracepoint_probe_register_prio_may_exist(struct tracepoint *tp, void *probe, void *data,
					     int prio);
int tracepoint_probe_unregister(struct tracepoint *tp, void *probe, void *data);
void for_each_kernel_tracepoint(void (*fct)(struct tracepoint *tp, void *priv), void *priv);
void tracepoint_synchronize_unregister(void);
int syscall_regfunc(void);
void syscall_unregfunc(void);
}

#define TP_PROTO(args...) args
#define TP_ARGS(args...) args
#define PARAMS(args...) args

/* Declares trace_NAME and its typed registration wrappers. */
#define DECLARE_TRACE(name, proto, args)                                         \
	extern "C" struct tracepoint __tracepoint_##name;                        \
	static inline void trace_##name(proto)                                   \
	{                                                                        \
		if (!static_key_enabled(&__tracepoint_##name.key))               \
			return;                                                  \
		if (!cpu_online(raw_smp_processor_id()))                         \
			return;                                                  \
		preempt_disable_notrace();                                       \
		struct tracepoint_func *it_func_ptr =                            \
			rcu_dereference_raw(__tracepoint_##name.funcs);          \
		if (it_func_ptr) {                                               \
			do {                                                     \
				void *__data = it_func_ptr->data;                \
				((void (*)(void *, proto))(it_func_ptr->func))(__data, args); \
			} while ((++it_func_ptr)->func);                         \
		}                                                                \
		preempt_enable_notrace();                                        \
	}                                                                        \
	static inline int register_trace_##name(void (*probe)(void *__data, proto), void *data) \
	{                                                                        \
		return tracepoint_probe_register(&__tracepoint_##name, (void *)probe, data); \
	}                                                                        \
	static inline int register_trace_prio_##name(void (*probe)(void *__data, proto), \
						     void *data, int prio)       \
	{                                                                        \
		return tracepoint_probe_register_prio(&__tracepoint_##name, (void *)probe, \
						      data, prio);               \
	}                                                                        \
	static inline int unregister_trace_##name(void (*probe)(void *__data, proto), void *data) \
	{                                                                        \
		return tracepoint_probe_unregister(&__tracepoint_##name, (void *)probe, data); \
	}

/* Defines the tracepoint object and its entry in the image's table (a
 * 32-bit offset from the entry to the object). */
#ifdef TAREL_HOSTED
#define __TRACEPOINT_ENTRY(name)
#else
#define __TRACEPOINT_ENTRY(name)                                                 \
	static void __used __section(".discard.tracepoint")                     \
		__tracepoint_emit_##name(void)                                   \
	{                                                                        \
		__asm__ __volatile__(".pushsection \"__tracepoints_ptrs\", \"a\"\n" \
				     ".balign 4\n"                                 \
				     ".long %c0 - .\n"                            \
				     ".popsection\n"                              \
				     : : "i"(&__tracepoint_##name));             \
	}
#endif

#define DEFINE_TRACE_FN(name, reg, unreg)                                        \
	static const char __tpstrtab_##name[] = #name;                          \
	extern "C" struct tracepoint __tracepoint_##name __used                 \
		__section("__tracepoints") __aligned(32) = {                     \
			__tpstrtab_##name, STATIC_KEY_INIT_FALSE, reg, unreg, nullptr }; \
	__TRACEPOINT_ENTRY(name)

#define DEFINE_TRACE(name) DEFINE_TRACE_FN(name, nullptr, nullptr)

#endif
