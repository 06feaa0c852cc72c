/* The Simple Boot Flag: a byte of CMOS memory, at the index the firmware's
 * "BOOT" table names, through which the operating system tells the
 * firmware whether the last boot went well.  Checked and rewritten once
 * per boot: the booting and diagnostics bits cleared, the plug-and-play
 * bit kept, odd parity restored. */

#include <asm/mc146818rtc.h>
#include <tarel/acpi.h>
#include <tarel/bitops.h>
#include <tarel/init.h>
#include <tarel/printk.h>
#include <tarel/spinlock.h>

#define SBF_RESERVED 0x78
#define SBF_PNPOS (1 << 0)
#define SBF_BOOTING (1 << 1)
#define SBF_DIAG (1 << 2)
#define SBF_PARITY (1 << 7)

/* The byte has odd parity (bit 7 makes it so). */
static bool sbf_odd_parity(u8 v)
{
	return hweight8(v) & 1;
}

static u8 sbf_read(void)
{
	unsigned long flags;
	u8 v;

	spin_lock_irqsave(&rtc_lock, flags);
	v = CMOS_READ((unsigned char)sbf_port);
	spin_unlock_irqrestore(&rtc_lock, flags);
	return v;
}

static void sbf_write(u8 v)
{
	unsigned long flags;

	v &= ~SBF_PARITY;
	if (!sbf_odd_parity(v))
		v |= SBF_PARITY;

	pr_info("Simple Boot Flag at 0x%x set to 0x%x\n", sbf_port, v);

	spin_lock_irqsave(&rtc_lock, flags);
	CMOS_WRITE(v, (unsigned char)sbf_port);
	spin_unlock_irqrestore(&rtc_lock, flags);
}

static bool sbf_value_valid(u8 v)
{
	return !(v & SBF_RESERVED) && sbf_odd_parity(v);
}

extern "C" int __init sbf_init(void)
{
	u8 v;

	if (sbf_port == -1)
		return 0;

	v = sbf_read();
	if (!sbf_value_valid(v))
		pr_warn("Simple Boot Flag value 0x%x read from CMOS RAM was invalid\n", v);

	v &= ~(SBF_RESERVED | SBF_BOOTING | SBF_DIAG);
	sbf_write(v);
	return 0;
}
arch_initcall(sbf_init);
