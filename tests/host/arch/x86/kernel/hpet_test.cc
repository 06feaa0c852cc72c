/* The HPET on a fake register block whose main counter runs with the
 * fake TSC: period bounds, a configuration register that reads all ones,
 * a stopped counter, the channels taken per CPU, next-event programming,
 * readers sharing one counter read, and a channel whose interrupt cannot
 * be had. */
#include <gtest/gtest.h>

#include "../../../lib/klog_capture.h"

#include <asm/hpet.h>
#include <asm/processor.h>
#include <tarel/clockchips.h>
#include <tarel/clocksource.h>
#include <tarel/cpumask.h>
#include <tarel/irqflags.h>
#include <tarel/timekeeping.h>

#include "../../../../../kernel/time/tick-internal.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

struct hpet_dev;
struct clocksource *hpet_clocksource(void);
struct clock_event_device *hpet_legacy_clockevent(void);
void hpet_test_msi_lookup(unsigned int start);
int hpet_test_cpu_online(unsigned int cpu);
struct hpet_dev *hpet_test_cpu_dev(unsigned int cpu);
unsigned int hpet_test_dev_num(const struct hpet_dev *dev);
void hpet_test_reset(void);
int hpet_next_event_for_test(unsigned long delta, int channel);

extern "C" {
extern u64 (*tarel_host_rdtsc)(void);
extern bool (*tarel_host_mmio_readl)(const volatile void *addr, u32 *val);
}

namespace {

/* The block: 1024 bytes; the counter advances with the TSC. */
alignas(64) u32 block[256];
u64 tsc;
bool counting = true;
/* Reads of the configuration register that answer all ones first. */
int cfg_all_ones_reads;
std::atomic<int> counter_reads;
/* Channels whose interrupt assignment works. */
bool assign_works;

u64 fake_rdtsc(void)
{
	tsc += 1000;
	if (counting)
		block[HPET_COUNTER / 4] += 10;
	return tsc;
}

bool fake_mmio_readl(const volatile void *addr, u32 *val)
{
	uintptr_t off = (uintptr_t)addr - (uintptr_t)block;

	if (off >= sizeof(block))
		return false;
	if (off == HPET_CFG && cfg_all_ones_reads > 0) {
		cfg_all_ones_reads--;
		*val = 0xFFFFFFFF;
		return true;
	}
	if (off == HPET_COUNTER)
		counter_reads++;
	*val = block[off / 4];
	return true;
}

/* A block with last channel `last`, legacy replacement, channels from 2
 * FSB-capable. */
void make_block(u32 period_fs, unsigned int last)
{
	memset(block, 0, sizeof(block));
	block[HPET_ID / 4] = 0x8086a001 | (last << HPET_ID_NUMBER_SHIFT);
	block[HPET_PERIOD / 4] = period_fs;
	for (unsigned int i = 2; i <= last; i++)
		block[HPET_Tn_CFG(i) / 4] = HPET_TN_FSB_CAP | HPET_TN_PERIODIC_CAP;
}

class Hpet : public ::testing::Test {
protected:
	void SetUp() override
	{
		static bool jiffies_listed;

		/* Another trusted clock, so that "hpet" can be unregistered
		 * between cases (the watchdog falls back to it); the time
		 * keeping the tick reads when a device registers. */
		if (!jiffies_listed) {
			timekeeping_init();
			ASSERT_EQ(__clocksource_register_scale(&clocksource_jiffies, 1, 0), 0);
			jiffies_listed = true;
		}
		/* The tick hands back the device a case registered. */
		if (tick_get_device(0)->evtdev) {
			unsigned long flags;

			local_irq_save(flags);
			tick_shutdown(0);
			local_irq_restore(flags);
		}
		hpet_test_reset();
		hpet_address = 0xfed00000;
		boot_hpet_disable = false;
		counting = true;
		cfg_all_ones_reads = 0;
		assign_works = false;
		tarel_host_rdtsc = fake_rdtsc;
		tarel_host_mmio_readl = fake_mmio_readl;
		klog::clear();
	}
	void TearDown() override
	{
		tarel_host_rdtsc = nullptr;
		tarel_host_mmio_readl = nullptr;
	}
};

bool logged(const std::string &what)
{
	return klog::text.find(what) != std::string::npos;
}

} // namespace

extern "C" void *ioremap_nocache(resource_size_t phys, unsigned long size)
{
	return phys == 0xfed00000 ? block : nullptr;
}

extern "C" void iounmap(volatile void *addr)
{
}

/* The block's MSI domain is only passed through. */
extern "C" struct irq_domain *hpet_create_irq_domain(int hpet_id)
{
	static char domain;
	return (struct irq_domain *)&domain;
}

extern "C" int hpet_assign_irq(struct irq_domain *domain, struct hpet_dev *dev, int dev_num)
{
	return assign_works ? 24 + dev_num : -ENODEV;
}

namespace {

TEST_F(Hpet, PeriodBounds)
{
	struct Case {
		u32 period;
		bool taken;
	};
	const Case cases[] = {{99999, false}, {100000, true}, {100000000, true}, {100000001, false}};
	for (const Case &c : cases) {
		hpet_test_reset();
		hpet_address = 0xfed00000;
		make_block(c.period, 2);
		klog::clear();
		EXPECT_EQ(hpet_enable(), c.taken ? 1 : 0) << c.period;
		EXPECT_EQ(hpet_address != 0, c.taken) << c.period;
		if (c.taken) {
			EXPECT_TRUE(block[HPET_CFG / 4] & HPET_CFG_ENABLE);
			EXPECT_TRUE(block[HPET_CFG / 4] & HPET_CFG_LEGACY);
			EXPECT_EQ(global_clock_event, hpet_legacy_clockevent());
			EXPECT_EQ(clocksource_unregister(hpet_clocksource()), 0);
		}
	}
}

TEST_F(Hpet, FrequencySetUpOfTheMachinesBlock)
{
	make_block(10000000, 2);
	ASSERT_EQ(hpet_enable(), 1);
	struct clocksource *cs = hpet_clocksource();
	EXPECT_EQ(cs->mult, 2684354560U);
	EXPECT_EQ(cs->shift, 28U);
	EXPECT_EQ(cs->max_idle_ns, 19112604467ULL);
	EXPECT_TRUE(logged("clocksource: hpet: mask: 0xffffffff max_cycles: 0xffffffff, max_idle_ns: 19112604467 ns"))
		<< klog::text;
	clocksource_unregister(cs);
}

TEST_F(Hpet, ConfigurationAllOnes)
{
	make_block(10000000, 2);
	cfg_all_ones_reads = 1001;
	EXPECT_EQ(hpet_enable(), 0);
	EXPECT_EQ(hpet_address, 0UL);
	EXPECT_TRUE(logged("HPET config register value = 0xFFFFFFFF. Disabling HPET")) << klog::text;

	/* A valid value on the 1001st read is taken. */
	hpet_test_reset();
	hpet_address = 0xfed00000;
	make_block(10000000, 2);
	cfg_all_ones_reads = 1000;
	klog::clear();
	EXPECT_EQ(hpet_enable(), 1);
	EXPECT_FALSE(logged("Disabling HPET")) << klog::text;
	clocksource_unregister(hpet_clocksource());
}

TEST_F(Hpet, StoppedCounter)
{
	make_block(10000000, 2);
	counting = false;
	EXPECT_EQ(hpet_enable(), 0);
	EXPECT_EQ(hpet_address, 0UL);
	EXPECT_TRUE(logged("HPET counter not counting. HPET disabled")) << klog::text;
}

TEST_F(Hpet, PerCpuChannelsAndTheFailedRequest)
{
	make_block(10000000, 7);
	ASSERT_EQ(hpet_enable(), 1);

	/* Eight channels, legacy replacement: channels 2..6 for up to five
	 * CPUs, channel 7 left for the character device. */
	struct cpumask saved = *cpu_possible_mask;
	for (unsigned int cpu = 0; cpu < 5; cpu++)
		cpumask_set_cpu(cpu, &__cpu_possible_mask);
	assign_works = true;
	hpet_test_msi_lookup(2);
	EXPECT_TRUE(logged("HPET: 8 timers in total, 5 timers will be used for per-cpu timer")) << klog::text;

	/* The interrupt request fails (no interrupt core yet): the channel
	 * is released and no device is registered for the CPU. */
	ASSERT_EQ(hpet_test_cpu_online(0), 0);
	EXPECT_EQ(hpet_test_cpu_dev(0), nullptr);
	/* It can be taken again. */
	ASSERT_EQ(hpet_test_cpu_online(0), 0);
	EXPECT_EQ(hpet_test_cpu_dev(0), nullptr);
	__cpu_possible_mask = saved;
	clocksource_unregister(hpet_clocksource());
}

TEST_F(Hpet, NextEventTooCloseIsRefused)
{
	make_block(10000000, 2);
	ASSERT_EQ(hpet_enable(), 1);
	counting = false;
	block[HPET_COUNTER / 4] = 0xfffffff0;
	EXPECT_EQ(hpet_next_event_for_test(127, 0), -ETIME);
	EXPECT_EQ(hpet_next_event_for_test(128, 0), 0);
	/* The comparator wraps with the counter. */
	EXPECT_EQ(block[HPET_Tn_CMP(0) / 4], 0x70U);
	clocksource_unregister(hpet_clocksource());
}

TEST_F(Hpet, ConcurrentReadersShareOneCounterRead)
{
	make_block(10000000, 2);
	ASSERT_EQ(hpet_enable(), 1);
	struct clocksource *cs = hpet_clocksource();

	/* Slow counter reads, as a real HPET's are: the readers pile up. */
	tarel_host_mmio_readl = [](const volatile void *addr, u32 *val) {
		if ((uintptr_t)addr - (uintptr_t)block == HPET_COUNTER) {
			counter_reads++;
			for (volatile int i = 0; i < 20000; i++)
				;
			*val = __atomic_add_fetch(&block[HPET_COUNTER / 4], 1, __ATOMIC_RELAXED);
			return true;
		}
		return fake_mmio_readl(addr, val);
	};

	const int threads = 8, reads = 2000;
	std::vector<std::thread> pool;
	std::atomic<bool> go{false};
	std::atomic<int> backwards{0};
	counter_reads = 0;
	for (int t = 0; t < threads; t++)
		pool.emplace_back([&] {
			while (!go)
				;
			u64 last = 0;
			for (int i = 0; i < reads; i++) {
				u64 v = cs->read(cs);
				if (v < last)
					backwards++;
				last = v;
			}
		});
	go = true;
	for (auto &t : pool)
		t.join();
	EXPECT_EQ(backwards.load(), 0);
	/* Fewer counter accesses than reads: waiters took the shared value. */
	EXPECT_LT(counter_reads.load(), threads * reads);
	clocksource_unregister(cs);
}

} // namespace
