/* The High Precision Event Timer: its main counter as clocksource "hpet",
 * channel 0 as the global tick device in legacy-replacement mode
 * (interrupt 0), and spare MSI-capable channels as per-CPU clock-event
 * devices.  The firmware's configuration is saved at start-up and put
 * back on shutdown.
 *
 * Concurrent counter reads share one slow register access through
 * hpet_lock: a word holding a lock and the last value read. */
#include <asm/cpufeature.h>
#include <asm/hpet.h>
#include <asm/io.h>
#include <asm/msr.h>
#include <asm/processor.h>
#include <tarel/bug.h>
#include <tarel/clockchips.h>
#include <tarel/clocksource.h>
#include <tarel/cpuhotplug.h>
#include <tarel/cpumask.h>
#include <tarel/delay.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/interrupt.h>
#include <tarel/irqflags.h>
#include <tarel/irqdomain.h>
#include <tarel/jiffies.h>
#include <tarel/msi.h>
#include <tarel/percpu.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>

struct hpet_dev {
	struct clock_event_device evt;
	unsigned int num;
	int cpu;
	unsigned int irq;
	unsigned long flags;
	char name[10];
};

extern "C" {
bool boot_hpet_disable;
bool hpet_force_user;
bool hpet_msi_disable;
unsigned long force_hpet_address;
}

static bool hpet_verbose;
static void *hpet_virt_address;
static unsigned long hpet_freq;
static bool hpet_legacy_int_enabled;
static u32 *hpet_boot_cfg;

static struct hpet_dev *hpet_devs;
static struct irq_domain *hpet_domain;
static unsigned int hpet_num_timers;
static DEFINE_PER_CPU(struct hpet_dev *, cpu_hpet_dev);

extern "C" unsigned int hpet_readl(unsigned int a)
{
	return readl((const volatile u8 *)hpet_virt_address + a);
}

static inline void hpet_writel(unsigned int d, unsigned int a)
{
	writel(d, (volatile u8 *)hpet_virt_address + a);
}

static inline void hpet_set_mapping(void)
{
	hpet_virt_address = ioremap_nocache(hpet_address, HPET_MMAP_SIZE);
}

static inline void hpet_clear_mapping(void)
{
	iounmap(hpet_virt_address);
	hpet_virt_address = nullptr;
}

/* ---- Boot options ---- */

static int hpet_setup(char *str)
{
	while (str) {
		char *next = strchr(str, ',');

		if (next)
			*next++ = 0;
		if (!strncmp("disable", str, 7))
			boot_hpet_disable = true;
		if (!strncmp("force", str, 5))
			hpet_force_user = true;
		if (!strncmp("verbose", str, 7))
			hpet_verbose = true;
		str = next;
	}
	return 1;
}
__setup("hpet=", hpet_setup);

static int disable_hpet(char *str)
{
	boot_hpet_disable = true;
	return 1;
}
__setup("nohpet", disable_hpet);

static inline int is_hpet_capable(void)
{
	return !boot_hpet_disable && hpet_address;
}

extern "C" int is_hpet_enabled(void)
{
	return is_hpet_capable() && hpet_legacy_int_enabled;
}

static void _hpet_print_config(const char *function, int line)
{
	u32 i, id, period, cfg, status, channels, l, h;

	pr_info("hpet: %s(%d):\n", function, line);

	id = hpet_readl(HPET_ID);
	period = hpet_readl(HPET_PERIOD);
	pr_info("hpet: ID: 0x%x, PERIOD: 0x%x\n", id, period);

	cfg = hpet_readl(HPET_CFG);
	status = hpet_readl(HPET_STATUS);
	pr_info("hpet: CFG: 0x%x, STATUS: 0x%x\n", cfg, status);

	l = hpet_readl(HPET_COUNTER);
	h = hpet_readl(HPET_COUNTER + 4);
	pr_info("hpet: COUNTER_l: 0x%x, COUNTER_h: 0x%x\n", l, h);

	channels = ((id & HPET_ID_NUMBER) >> HPET_ID_NUMBER_SHIFT) + 1;

	for (i = 0; i < channels; i++) {
		l = hpet_readl(HPET_Tn_CFG(i));
		h = hpet_readl(HPET_Tn_CFG(i) + 4);
		pr_info("hpet: T%d: CFG_l: 0x%x, CFG_h: 0x%x\n", i, l, h);

		l = hpet_readl(HPET_Tn_CMP(i));
		h = hpet_readl(HPET_Tn_CMP(i) + 4);
		pr_info("hpet: T%d: CMP_l: 0x%x, CMP_h: 0x%x\n", i, l, h);

		l = hpet_readl(HPET_Tn_ROUTE(i));
		h = hpet_readl(HPET_Tn_ROUTE(i) + 4);
		pr_info("hpet: T%d ROUTE_l: 0x%x, ROUTE_h: 0x%x\n", i, l, h);
	}
}

#define hpet_print_config()                                                      \
	do {                                                                     \
		if (hpet_verbose)                                                \
			_hpet_print_config(__func__, __LINE__);                 \
	} while (0)

/* ---- The counter ---- */

static void hpet_stop_counter(void)
{
	u32 cfg = hpet_readl(HPET_CFG);

	cfg &= ~HPET_CFG_ENABLE;
	hpet_writel(cfg, HPET_CFG);
}

static void hpet_reset_counter(void)
{
	hpet_writel(0, HPET_COUNTER);
	hpet_writel(0, HPET_COUNTER + 4);
}

static void hpet_start_counter(void)
{
	unsigned int cfg = hpet_readl(HPET_CFG);

	cfg |= HPET_CFG_ENABLE;
	hpet_writel(cfg, HPET_CFG);
}

static void hpet_restart_counter(void)
{
	hpet_stop_counter();
	hpet_reset_counter();
	hpet_start_counter();
}

static void hpet_resume_device(void)
{
	force_hpet_resume();
}

static void hpet_resume_counter(struct clocksource *cs)
{
	hpet_resume_device();
	hpet_restart_counter();
}

/* The lock and the last value read, in one word so that both are read
 * with one load. */
union hpet_lock {
	struct {
		arch_spinlock_t lock;
		u32 value;
	};
	u64 lockval;
};

static union hpet_lock hpet __attribute__((aligned(64))) = {
	.lock = __ARCH_SPIN_LOCK_UNLOCKED,
};

static u64 read_hpet(struct clocksource *cs)
{
	unsigned long flags;
	union hpet_lock old, new_;

	/* An NMI may have interrupted the lock holder: read directly. */
	if (in_nmi())
		return (u64)hpet_readl(HPET_COUNTER);

	old.lockval = READ_ONCE(hpet.lockval);

	if (arch_spin_is_locked(&old.lock))
		goto contended;

	local_irq_save(flags);
	if (arch_spin_trylock(&hpet.lock)) {
		new_.value = hpet_readl(HPET_COUNTER);
		/* Publish the value with the lock still held. */
		WRITE_ONCE(hpet.value, new_.value);
		arch_spin_unlock(&hpet.lock);
		local_irq_restore(flags);
		return (u64)new_.value;
	}
	local_irq_restore(flags);

contended:
	/* Another reader is at the counter: wait for its value. */
	do {
		__builtin_ia32_pause();
		new_.lockval = READ_ONCE(hpet.lockval);
	} while ((new_.value == old.value) && arch_spin_is_locked(&new_.lock));

	return (u64)new_.value;
}

static struct clocksource clocksource_hpet = {
	.read = read_hpet,
	.mask = CLOCKSOURCE_MASK(32),
	.name = "hpet",
	.list = {&clocksource_hpet.list, &clocksource_hpet.list},
	.rating = 250,
	.flags = CLOCK_SOURCE_IS_CONTINUOUS,
	.resume = hpet_resume_counter,
	.wd_list = {&clocksource_hpet.wd_list, &clocksource_hpet.wd_list},
};

/* ---- Channel programming ---- */

static int hpet_set_periodic(struct clock_event_device *evt, int timer)
{
	unsigned int cfg, cmp, now;
	u64 delta;

	hpet_stop_counter();
	delta = ((u64)(NSEC_PER_SEC / HZ)) * evt->mult;
	delta >>= evt->shift;
	now = hpet_readl(HPET_COUNTER);
	cmp = now + (unsigned int)delta;
	cfg = hpet_readl(HPET_Tn_CFG(timer));
	cfg |= HPET_TN_ENABLE | HPET_TN_PERIODIC | HPET_TN_SETVAL | HPET_TN_32BIT;
	hpet_writel(cfg, HPET_Tn_CFG(timer));
	hpet_writel(cmp, HPET_Tn_CMP(timer));
	udelay(1);
	/* With SETVAL done, this write sets the period accumulator. */
	hpet_writel((unsigned int)delta, HPET_Tn_CMP(timer));
	hpet_start_counter();
	hpet_print_config();
	return 0;
}

static int hpet_set_oneshot(struct clock_event_device *evt, int timer)
{
	unsigned int cfg = hpet_readl(HPET_Tn_CFG(timer));

	cfg &= ~HPET_TN_PERIODIC;
	cfg |= HPET_TN_ENABLE | HPET_TN_32BIT;
	hpet_writel(cfg, HPET_Tn_CFG(timer));
	return 0;
}

static int hpet_shutdown(struct clock_event_device *evt, int timer)
{
	unsigned int cfg = hpet_readl(HPET_Tn_CFG(timer));

	cfg &= ~HPET_TN_ENABLE;
	hpet_writel(cfg, HPET_Tn_CFG(timer));
	return 0;
}

static int hpet_resume(struct clock_event_device *evt)
{
	unsigned int cfg = hpet_readl(HPET_CFG);

	cfg |= HPET_CFG_LEGACY;
	hpet_writel(cfg, HPET_CFG);
	hpet_legacy_int_enabled = true;
	hpet_print_config();
	return 0;
}

/* The comparator for now + delta; -ETIME when the counter is within 128
 * ticks of it already (the write may have come too late). */
static int hpet_next_event(unsigned long delta, int channel)
{
	u32 cnt;
	s32 res;

	cnt = hpet_readl(HPET_COUNTER);
	cnt += (u32)delta;
	hpet_writel(cnt, HPET_Tn_CMP(channel));

	res = (s32)(cnt - hpet_readl(HPET_COUNTER));
	return res < 128 ? -ETIME : 0;
}

static int hpet_legacy_shutdown(struct clock_event_device *evt)
{
	return hpet_shutdown(evt, 0);
}

static int hpet_legacy_set_oneshot(struct clock_event_device *evt)
{
	return hpet_set_oneshot(evt, 0);
}

static int hpet_legacy_set_periodic(struct clock_event_device *evt)
{
	return hpet_set_periodic(evt, 0);
}

static int hpet_legacy_resume(struct clock_event_device *evt)
{
	return hpet_resume(evt);
}

static int hpet_legacy_next_event(unsigned long delta, struct clock_event_device *evt)
{
	return hpet_next_event(delta, 0);
}

static struct clock_event_device hpet_clockevent = {
	.set_next_event = hpet_legacy_next_event,
	.features = CLOCK_EVT_FEAT_PERIODIC | CLOCK_EVT_FEAT_ONESHOT,
	.set_state_periodic = hpet_legacy_set_periodic,
	.set_state_oneshot = hpet_legacy_set_oneshot,
	.set_state_shutdown = hpet_legacy_shutdown,
	.tick_resume = hpet_legacy_resume,
	.name = "hpet",
	.rating = 50,
	.irq = 0,
};

static void hpet_enable_legacy_int(void)
{
	unsigned int cfg = hpet_readl(HPET_CFG);

	cfg |= HPET_CFG_LEGACY;
	hpet_writel(cfg, HPET_CFG);
	hpet_legacy_int_enabled = true;
}

static void hpet_legacy_clockevent_register(void)
{
	hpet_enable_legacy_int();

	/* The boot CPU's device until the tick layer says otherwise. */
	hpet_clockevent.cpumask = cpumask_of(smp_processor_id());
	clockevents_config_and_register(&hpet_clockevent, (u32)hpet_freq, 192, 0x7FFFFFFF);
	global_clock_event = &hpet_clockevent;
	pr_debug("hpet clockevent registered\n");
}

/* ---- Per-CPU MSI channels ---- */

static struct hpet_dev *evt_to_hpet_dev(struct clock_event_device *evt)
{
	return container_of(evt, struct hpet_dev, evt);
}

static int hpet_msi_shutdown(struct clock_event_device *evt)
{
	return hpet_shutdown(evt, (int)evt_to_hpet_dev(evt)->num);
}

static int hpet_msi_set_oneshot(struct clock_event_device *evt)
{
	return hpet_set_oneshot(evt, (int)evt_to_hpet_dev(evt)->num);
}

static int hpet_msi_set_periodic(struct clock_event_device *evt)
{
	return hpet_set_periodic(evt, (int)evt_to_hpet_dev(evt)->num);
}

/* ---- Front-side-bus delivery of a channel ---- */

extern "C" void hpet_msi_unmask(struct irq_data *data)
{
	struct hpet_dev *hdev = (struct hpet_dev *)data->common->handler_data;
	unsigned int cfg = hpet_readl(HPET_Tn_CFG(hdev->num));

	cfg |= HPET_TN_ENABLE | HPET_TN_FSB;
	hpet_writel(cfg, HPET_Tn_CFG(hdev->num));
}

extern "C" void hpet_msi_mask(struct irq_data *data)
{
	struct hpet_dev *hdev = (struct hpet_dev *)data->common->handler_data;
	unsigned int cfg = hpet_readl(HPET_Tn_CFG(hdev->num));

	cfg &= ~(HPET_TN_ENABLE | HPET_TN_FSB);
	hpet_writel(cfg, HPET_Tn_CFG(hdev->num));
}

extern "C" void hpet_msi_write(struct hpet_dev *hdev, struct msi_msg *msg)
{
	hpet_writel(msg->data, HPET_Tn_ROUTE(hdev->num));
	hpet_writel(msg->address_lo, HPET_Tn_ROUTE(hdev->num) + 4);
}

extern "C" void hpet_msi_read(struct hpet_dev *hdev, struct msi_msg *msg)
{
	msg->data = hpet_readl(HPET_Tn_ROUTE(hdev->num));
	msg->address_lo = hpet_readl(HPET_Tn_ROUTE(hdev->num) + 4);
	msg->address_hi = 0;
}

static int hpet_msi_resume(struct clock_event_device *evt)
{
	struct hpet_dev *hdev = evt_to_hpet_dev(evt);
	struct irq_data *data = irq_get_irq_data(hdev->irq);
	struct msi_msg msg = {};

	/* The channel lost its route across the sleep. */
	irq_chip_compose_msi_msg(data, &msg);
	hpet_msi_write(hdev, &msg);
	hpet_msi_unmask(data);
	return 0;
}

static int hpet_msi_next_event(unsigned long delta, struct clock_event_device *evt)
{
	return hpet_next_event(delta, (int)evt_to_hpet_dev(evt)->num);
}

static irqreturn_t hpet_interrupt_handler(int irq, void *data)
{
	struct hpet_dev *dev = (struct hpet_dev *)data;
	struct clock_event_device *hevt = &dev->evt;

	if (!hevt->event_handler) {
		pr_info("Spurious HPET timer interrupt on HPET timer %d\n", dev->num);
		return IRQ_HANDLED;
	}
	hevt->event_handler(hevt);
	return IRQ_HANDLED;
}

/* Takes the channel's interrupt for this CPU; a failed request is
 * reported and the channel is not used (it would win against the local
 * APIC timer by rating and never fire). */
static int hpet_setup_irq(struct hpet_dev *dev)
{
	int ret = request_irq(dev->irq, hpet_interrupt_handler,
			      IRQR_TIMER_FLAGS | IRQR_NOBALANCING, dev->name, dev);
	if (ret)
		return ret;

	/* Temporary: binding the interrupt to the CPU between disable and
	 * enable comes with the interrupt-affinity interface (I/O APIC and
	 * MSI work, which also brings the channels their interrupts). */
	disable_irq(dev->irq);
	enable_irq(dev->irq);
	pr_debug("hpet: %s irq %d for MSI\n", dev->name, dev->irq);
	return 0;
}

static void init_one_hpet_msi_clockevent(struct hpet_dev *hdev, int cpu)
{
	struct clock_event_device *evt = &hdev->evt;

	WARN_ON(cpu != smp_processor_id());
	if (!(hdev->flags & HPET_DEV_VALID))
		return;

	hdev->cpu = cpu;
	per_cpu(cpu_hpet_dev, cpu) = hdev;
	evt->name = hdev->name;
	evt->irq = (int)hdev->irq;

	if (hpet_setup_irq(hdev)) {
		pr_debug("hpet: %s: no interrupt for CPU%d, channel not used\n", hdev->name, cpu);
		per_cpu(cpu_hpet_dev, cpu) = nullptr;
		clear_bit(HPET_DEV_USED_BIT, (unsigned long *)&hdev->flags);
		return;
	}

	evt->rating = 110;
	evt->features = CLOCK_EVT_FEAT_ONESHOT;
	if (hdev->flags & HPET_DEV_PERI_CAP) {
		evt->features |= CLOCK_EVT_FEAT_PERIODIC;
		evt->set_state_periodic = hpet_msi_set_periodic;
	}

	evt->set_state_shutdown = hpet_msi_shutdown;
	evt->set_state_oneshot = hpet_msi_set_oneshot;
	evt->tick_resume = hpet_msi_resume;
	evt->set_next_event = hpet_msi_next_event;
	evt->cpumask = cpumask_of(hdev->cpu);

	clockevents_config_and_register(evt, (u32)hpet_freq, 192, 0x7FFFFFFF);
}

static struct hpet_dev *hpet_get_unused_timer(void)
{
	unsigned int i;

	if (!hpet_devs)
		return nullptr;

	for (i = 0; i < hpet_num_timers; i++) {
		struct hpet_dev *hdev = &hpet_devs[i];

		if (!(hdev->flags & HPET_DEV_VALID))
			continue;
		if (test_and_set_bit(HPET_DEV_USED_BIT, (unsigned long *)&hdev->flags))
			continue;
		return hdev;
	}
	return nullptr;
}

/* Temporary: the per-CPU set-up runs as a work item on the CPU coming up,
 * waited for by the hot-plug callback; until workqueues and the hot-plug
 * states exist it runs directly on the calling CPU. */
static int hpet_cpuhp_online(unsigned int cpu)
{
	struct hpet_dev *hdev = hpet_get_unused_timer();

	if (hdev)
		init_one_hpet_msi_clockevent(hdev, (int)cpu);
	return 0;
}

static int hpet_cpuhp_dead(unsigned int cpu)
{
	struct hpet_dev *hdev = per_cpu(cpu_hpet_dev, cpu);

	if (!hdev)
		return 0;
	free_irq(hdev->irq, hdev);
	clear_bit(HPET_DEV_USED_BIT, (unsigned long *)&hdev->flags);
	per_cpu(cpu_hpet_dev, cpu) = nullptr;
	return 0;
}


static void hpet_msi_capability_lookup(unsigned int start_timer)
{
	unsigned int id, i, num_timers, num_timers_used = 0;

	if (hpet_msi_disable)
		return;
	if (boot_cpu_has(X86_FEATURE_ARAT))
		return;

	hpet_domain = hpet_create_irq_domain(hpet_blockid);
	if (!hpet_domain)
		return;

	id = hpet_readl(HPET_ID);
	num_timers = ((id & HPET_ID_NUMBER) >> HPET_ID_NUMBER_SHIFT);
	num_timers++; /* Value read out starts from 0 */
	hpet_print_config();

	hpet_devs = (struct hpet_dev *)kcalloc(num_timers, sizeof(struct hpet_dev), GFP_KERNEL);
	if (!hpet_devs)
		return;

	hpet_num_timers = num_timers;

	/* The last channel is never used per CPU. */
	for (i = start_timer; i < num_timers - 1; i++) {
		struct hpet_dev *hdev = &hpet_devs[num_timers_used];
		unsigned int cfg = hpet_readl(HPET_Tn_CFG(i));
		int irq;

		/* Only consider HPET timers with MSI support. */
		if (!(cfg & HPET_TN_FSB_CAP))
			continue;

		hdev->flags = 0;
		if (cfg & HPET_TN_PERIODIC_CAP)
			hdev->flags |= HPET_DEV_PERI_CAP;
		snprintf(hdev->name, sizeof(hdev->name), "hpet%d", i);
		hdev->num = i;

		irq = hpet_assign_irq(hpet_domain, hdev, (int)hdev->num);
		if (irq <= 0)
			continue;

		hdev->irq = (unsigned int)irq;
		hdev->flags |= HPET_DEV_FSB_CAP;
		hdev->flags |= HPET_DEV_VALID;
		num_timers_used++;
		if (num_timers_used == num_possible_cpus())
			break;
	}

	pr_info("HPET: %d timers in total, %d timers will be used for per-cpu timer\n", num_timers,
		num_timers_used);
}

/* Temporary: the character device comes later; the channels left over
 * are only counted until then. */
static void hpet_reserve_platform_timers(unsigned int id)
{
}

/* ---- Start-up ---- */

/* The counter must move within 200,000 TSC cycles. */
static int hpet_clocksource_register(void)
{
	u64 start, now;
	u64 t1;

	hpet_restart_counter();

	t1 = hpet_readl(HPET_COUNTER);
	start = rdtsc();
	do {
		__builtin_ia32_pause();
		now = rdtsc();
	} while ((now - start) < 200000UL);

	if (t1 == hpet_readl(HPET_COUNTER)) {
		pr_warn("HPET counter not counting. HPET disabled\n");
		return -ENODEV;
	}

	clocksource_register_hz(&clocksource_hpet, (u32)hpet_freq);
	return 0;
}

static bool hpet_cfg_working(void)
{
	int i;

	for (i = 0; i < 1000 + 1; i++) {
		if (hpet_readl(HPET_CFG) != 0xFFFFFFFF)
			return true;
	}
	pr_warn("HPET config register value = 0xFFFFFFFF. Disabling HPET\n");
	return false;
}

extern "C" int hpet_enable(void)
{
	u32 hpet_period, cfg, id;
	unsigned int i, last;

	if (!is_hpet_capable())
		return 0;

	hpet_set_mapping();
	if (!hpet_virt_address)
		return 0;

	/* A configuration of all ones: nothing answers at the address. */
	if (!hpet_cfg_working())
		goto out_nohpet;

	/* The period must lie between 10 GHz and 10 MHz. */
	hpet_period = hpet_readl(HPET_PERIOD);
	if (hpet_period < HPET_MIN_PERIOD || hpet_period > HPET_MAX_PERIOD)
		goto out_nohpet;

	hpet_freq = (unsigned long)(FSEC_PER_SEC / hpet_period);

	id = hpet_readl(HPET_ID);
	hpet_print_config();

	last = (id & HPET_ID_NUMBER) >> HPET_ID_NUMBER_SHIFT;

	/* One channel is not enough. */
	if (!last)
		goto out_nohpet;

	cfg = hpet_readl(HPET_CFG);
	hpet_boot_cfg = (u32 *)kmalloc((last + 2) * sizeof(*hpet_boot_cfg), GFP_KERNEL);
	if (hpet_boot_cfg)
		*hpet_boot_cfg = cfg;
	else
		pr_warn("HPET initial state will not be saved\n");
	cfg &= ~(HPET_CFG_ENABLE | HPET_CFG_LEGACY);
	hpet_writel(cfg, HPET_CFG);
	if (cfg)
		pr_warn("Unrecognized bits %#x set in global cfg\n", cfg);

	for (i = 0; i <= last; ++i) {
		cfg = hpet_readl(HPET_Tn_CFG(i));
		if (hpet_boot_cfg)
			hpet_boot_cfg[i + 1] = cfg;
		cfg &= ~(HPET_TN_ENABLE | HPET_TN_LEVEL | HPET_TN_FSB);
		hpet_writel(cfg, HPET_Tn_CFG(i));
		cfg &= ~(HPET_TN_PERIODIC | HPET_TN_PERIODIC_CAP | HPET_TN_64BIT_CAP | HPET_TN_32BIT |
			 HPET_TN_ROUTE | HPET_TN_FSB_CAP);
		if (cfg)
			pr_warn("Unrecognized bits %#x set in cfg#%u\n", cfg, i);
	}
	hpet_print_config();

	if (hpet_clocksource_register())
		goto out_nohpet;

	if (id & HPET_ID_LEGSUP) {
		hpet_legacy_clockevent_register();
		return 1;
	}
	return 0;

out_nohpet:
	hpet_clear_mapping();
	hpet_address = 0;
	return 0;
}

static int hpet_late_init(void)
{
	int ret;

	if (boot_hpet_disable)
		return -ENODEV;

	if (!hpet_address) {
		if (!force_hpet_address)
			return -ENODEV;

		hpet_address = force_hpet_address;
		hpet_enable();
	}

	if (!hpet_virt_address)
		return -ENODEV;

	if (hpet_readl(HPET_ID) & HPET_ID_LEGSUP)
		hpet_msi_capability_lookup(2);
	else
		hpet_msi_capability_lookup(0);

	hpet_reserve_platform_timers(hpet_readl(HPET_ID));
	hpet_print_config();

	if (hpet_msi_disable)
		return 0;
	if (boot_cpu_has(X86_FEATURE_ARAT))
		return 0;

	/* Every processor online now and each one coming up takes a
	 * channel; a dead one's is given back. */
	ret = cpuhp_setup_state(CPUHP_AP_X86_HPET_ONLINE, "x86/hpet:online", hpet_cpuhp_online,
				nullptr);
	if (ret)
		return ret;
	ret = cpuhp_setup_state(CPUHP_X86_HPET_DEAD, "x86/hpet:dead", nullptr, hpet_cpuhp_dead);
	if (ret)
		cpuhp_remove_state(CPUHP_AP_X86_HPET_ONLINE);
	return ret;
}
fs_initcall(hpet_late_init);

extern "C" void hpet_disable(void)
{
	unsigned int cfg;

	if (!is_hpet_capable() || !hpet_virt_address)
		return;

	cfg = hpet_readl(HPET_CFG);
	if (hpet_boot_cfg) {
		cfg = *hpet_boot_cfg;
	} else if (hpet_legacy_int_enabled) {
		cfg &= ~HPET_CFG_LEGACY;
		hpet_legacy_int_enabled = false;
	}
	cfg &= ~HPET_CFG_ENABLE;
	hpet_writel(cfg, HPET_CFG);

	if (!hpet_boot_cfg)
		return;

	unsigned int id = hpet_readl(HPET_ID);
	unsigned int last = ((id & HPET_ID_NUMBER) >> HPET_ID_NUMBER_SHIFT);

	for (id = 0; id <= last; ++id)
		hpet_writel(hpet_boot_cfg[id + 1], HPET_Tn_CFG(id));

	if (*hpet_boot_cfg & HPET_CFG_ENABLE)
		hpet_writel(*hpet_boot_cfg, HPET_CFG);
}

/* Temporary: the chipset quirks that re-enable a forced HPET after resume
 * come with PCI. */
extern "C" __weak void force_hpet_resume(void)
{
}

/* For tests: the clocksource, the legacy device and the per-CPU
 * devices. */
struct clocksource *hpet_clocksource(void)
{
	return &clocksource_hpet;
}

struct clock_event_device *hpet_legacy_clockevent(void)
{
	return &hpet_clockevent;
}

void hpet_test_msi_lookup(unsigned int start)
{
	hpet_msi_capability_lookup(start);
}

int hpet_test_cpu_online(unsigned int cpu)
{
	return hpet_cpuhp_online(cpu);
}

struct hpet_dev *hpet_test_cpu_dev(unsigned int cpu)
{
	return per_cpu(cpu_hpet_dev, cpu);
}

unsigned int hpet_test_dev_num(const struct hpet_dev *dev)
{
	return dev->num;
}

void hpet_test_reset(void)
{
	/* Clock-event devices have no unregistration: take it off the list
	 * so that the next enable may register it again. */
	if (hpet_clockevent.list.next)
		list_del_init(&hpet_clockevent.list);
	kfree(hpet_devs);
	hpet_devs = nullptr;
	hpet_num_timers = 0;
	kfree(hpet_boot_cfg);
	hpet_boot_cfg = nullptr;
	hpet_virt_address = nullptr;
	hpet_legacy_int_enabled = false;
}

int hpet_next_event_for_test(unsigned long delta, int channel)
{
	return hpet_next_event(delta, channel);
}
