/* Cross-CPU call hot path: a call to this processor, which runs the
 * function at once with interrupts off. */
#include <tarel/kbench.h>
#include <tarel/smp.h>

static void nothing(void *info)
{
}

static void call_self(struct kbench *b)
{
	smp_call_function_single(smp_processor_id(), nothing, nullptr, 1);
}
KBENCH(smp_call_function_single_self, .op = call_self, .iters = 10000);
