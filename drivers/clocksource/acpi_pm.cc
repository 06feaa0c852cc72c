/* The ACPI power-management timer as clocksource "acpi_pm". */
#include <tarel/acpi_pmtmr.h>
#include <tarel/clocksource.h>
#include <tarel/delay.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/kstrtox.h>
#include <tarel/printk.h>

static int acpi_pm_good;

static inline u32 read_pmtmr(void)
{
	return inl((u16)pmtmr_ioport) & ACPI_PM_MASK;
}

extern "C" u32 acpi_pm_read_verified(void)
{
	u32 v1, v2, v3;

	/* Some chipsets latch the counter badly: repeat until three reads
	 * are in order and take the middle one. */
	do {
		v1 = read_pmtmr();
		v2 = read_pmtmr();
		v3 = read_pmtmr();
	} while (unlikely((v1 > v2 && v1 < v3) || (v2 > v3 && v2 < v1) || (v3 > v1 && v3 < v2)));

	return v2;
}

static u64 acpi_pm_read(struct clocksource *cs)
{
	return (u64)read_pmtmr();
}

static struct clocksource clocksource_acpi_pm = {
	.read = acpi_pm_read,
	.mask = (u64)ACPI_PM_MASK,
	.name = "acpi_pm",
	.list = {&clocksource_acpi_pm.list, &clocksource_acpi_pm.list},
	.rating = 200,
	.flags = CLOCK_SOURCE_IS_CONTINUOUS,
	.wd_list = {&clocksource_acpi_pm.wd_list, &clocksource_acpi_pm.wd_list},
};

/* Temporary: the chipset checks that switch to the verified read (the
 * PIIX4 blacklist and the ICH4 / ServerWorks greylist) run as early PCI
 * fix-ups, which come with PCI. */

/* The counter must move forward (or wrap) in each of ten rounds. */
static int verify_pmtmr_rate(void)
{
	u64 value1, value2;
	unsigned int i, j;

	for (j = 0; j < 10; j++) {
		udelay(100 * j);
		value1 = clocksource_acpi_pm.read(&clocksource_acpi_pm);
		for (i = 0; i < 10000; i++) {
			value2 = clocksource_acpi_pm.read(&clocksource_acpi_pm);
			if (value2 == value1)
				continue;
			if (value2 > value1)
				break;
			if ((value2 < value1) && ((value2) < 0xFFF))
				break;
			pr_info("PM-Timer had inconsistent results: %#llx, %#llx - aborting.\n",
				(unsigned long long)value1, (unsigned long long)value2);
			pmtmr_ioport = 0;
			return -EINVAL;
		}
		if (i == 10000) {
			pr_info("PM-Timer failed consistency check  (%#llx) - aborting.\n",
				(unsigned long long)value1);
			pmtmr_ioport = 0;
			return -ENODEV;
		}
	}
	return 0;
}

static int init_acpi_pm_clocksource(void)
{
	int ret;

	if (!pmtmr_ioport)
		return -ENODEV;

	ret = verify_pmtmr_rate();
	if (ret)
		return ret;
	return clocksource_register_hz(&clocksource_acpi_pm, PMTMR_TICKS_PER_SEC);
}
fs_initcall(init_acpi_pm_clocksource);

static int acpi_pm_good_setup(char *__str)
{
	acpi_pm_good = 1;
	return 1;
}
__setup("acpi_pm_good", acpi_pm_good_setup);

static int parse_pmtmr(char *arg)
{
	unsigned int base;
	int ret;

	ret = kstrtouint(arg, 16, &base);
	if (ret) {
		pr_warn("PMTMR: invalid 'pmtmr=' value: '%s'\n", arg);
		return 1;
	}

	pr_info("PMTMR IOPort override: 0x%04x -> 0x%04x\n", pmtmr_ioport, base);
	pmtmr_ioport = base;
	return 1;
}
__setup("pmtmr=", parse_pmtmr);

/* For tests: the clocksource and its check. */
struct clocksource *acpi_pm_clocksource(void)
{
	return &clocksource_acpi_pm;
}

int acpi_pm_verify(void)
{
	return verify_pmtmr_rate();
}
