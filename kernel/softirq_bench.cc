/* Soft interrupt and irq_work hot paths: a raise inside a bottom-half
 * section run at its end (the number's lock, the handler bookkeeping),
 * an event on a line whose handler stays in hard-interrupt context, and
 * queueing and running a hard-interrupt irq_work item. */
#include <tarel/interrupt.h>
#include <tarel/irq.h>
#include <tarel/irq_work.h>
#include <tarel/irqdesc.h>
#include <tarel/irqflags.h>
#include <tarel/kbench.h>

static void empty_action(struct softirq_action *h)
{
}

static int open_irq_poll(struct kbench *b)
{
	/* Nothing in this image raises IRQ_POLL. */
	open_softirq(IRQ_POLL_SOFTIRQ, empty_action);
	return 0;
}

static void raise_in_section(struct kbench *b)
{
	local_bh_disable();
	raise_softirq(IRQ_POLL_SOFTIRQ);
	local_bh_enable();
}
KBENCH(softirq_raise_run_in_section, .op = raise_in_section, .iters = 10000,
       .setup = open_irq_poll);

static void bench_irq_chip_noop(struct irq_data *d)
{
}

static struct irq_chip bench_chip = {
	.name = "bench",
	.irq_ack = bench_irq_chip_noop,
	.irq_mask = bench_irq_chip_noop,
	.irq_unmask = bench_irq_chip_noop,
};

static irqreturn_t bench_handler(int irq, void *dev)
{
	return IRQ_HANDLED;
}

static int bench_line;

static int request_bench_line(struct kbench *b)
{
	int irq = irq_alloc_desc_from(1000, -1);

	if (irq < 0)
		return irq;
	irq_set_chip_and_handler((unsigned int)irq, &bench_chip, handle_level_irq);
	if (request_irq((unsigned int)irq, bench_handler, IRQR_NO_THREAD, "bench", &bench_line)) {
		irq_free_desc((unsigned int)irq);
		return -1;
	}
	bench_line = irq;
	return 0;
}

static void free_bench_line(struct kbench *b)
{
	free_irq((unsigned int)bench_line, &bench_line);
	irq_free_desc((unsigned int)bench_line);
}

static void level_event(struct kbench *b)
{
	local_irq_disable();
	irq_enter();
	generic_handle_irq((unsigned int)bench_line);
	irq_exit();
	local_irq_enable();
}
KBENCH(irq_level_event_hardirq, .op = level_event, .iters = 10000, .setup = request_bench_line,
       .teardown = free_bench_line);

static void empty_work(struct irq_work *w)
{
}

static struct irq_work bench_work = IRQ_WORK_INIT_FLAGS(empty_work, IRQWORK_HARDIRQ);

static void queue_and_run(struct kbench *b)
{
	irq_work_queue(&bench_work);
	local_irq_disable();
	irq_work_run();
	local_irq_enable();
}
KBENCH(irq_work_queue_run, .op = queue_and_run, .iters = 10000);
