/* x86 machine restart: the last, machine-level step of restart, halt and
 * power-off, and the emergency restart that must work when the kernel is
 * already broken.
 *
 * Restarting a PC is unreliable, so the emergency restart runs a fixed
 * cascade of methods, starting from the configured one, and never gives
 * up: each method that returns is followed by the next.  A table of known
 * machines picks the first method at start-up.  The ACPI and EFI methods,
 * the BIOS restart through the real-mode trampoline and the NMI shoot-down
 * of other processors join with their subsystems; until then those steps
 * return and the cascade moves on. */
#define pr_fmt(fmt) "reboot: " fmt

#include <asm/desc.h>
#include <asm/io.h>
#include <asm/page.h>
#include <asm/reboot.h>
#include <asm/special_insns.h>
#include <tarel/delay.h>
#include <tarel/dmi.h>
#include <tarel/efi.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>
#include <tarel/reboot.h>
#include <tarel/spinlock.h>

extern "C" {
int reboot_emergency;
}

/* Set once a forced CF9 reset was asked for: from then on the CF9 step of
 * the cascade is known to be safe on this machine. */
static bool port_cf9_safe;

/* Physical address of the BIOS warm-boot flag. */
#define BIOS_WARM_BOOT_FLAG 0x472
#define BIOS_WARM_BOOT_MAGIC 0x1234

/* Keyboard controller: status port, input-buffer-full bit and the command
 * that pulses the reset line. */
#define KBD_STATUS_PORT 0x64
#define KBD_STAT_IBF 0x02
#define KBD_CMD_RESET 0xfe

/* PCI reset control register. */
#define PCI_RESET_PORT 0xcf9

#define CPUID_1_ECX_VMX (1U << 5)
#define CPUID_80000001_ECX_SVM (1U << 2)
#define X86_CR4_VMXE_BIT (1UL << 13)
#define MSR_VM_HSAVE_PA 0xc0010117
#define MSR_EFER 0xc0000080
#define EFER_SVME (1ULL << 12)

static inline void reboot_cpuid(unsigned int leaf, unsigned int *a, unsigned int *b,
				unsigned int *c, unsigned int *d)
{
	asm volatile("cpuid" : "=a"(*a), "=b"(*b), "=c"(*c), "=d"(*d) : "0"(leaf), "2"(0));
}

static inline u64 reboot_rdmsr(unsigned int msr)
{
	u32 lo, hi;

	asm volatile("rdmsr" : "=a"(lo), "=d"(hi) : "c"(msr));
	return ((u64)hi << 32) | lo;
}

static inline void reboot_wrmsr(unsigned int msr, u64 val)
{
	asm volatile("wrmsr" : : "c"(msr), "a"((u32)val), "d"((u32)(val >> 32)) : "memory");
}

static inline unsigned long reboot_read_cr4(void)
{
	unsigned long val;

	asm volatile("mov %%cr4, %0" : "=r"(val));
	return val;
}

static inline void reboot_write_cr4(unsigned long val)
{
	asm volatile("mov %0, %%cr4" : : "r"(val) : "memory");
}

static bool cpu_is_amd(void)
{
	unsigned int a, b, c, d;

	reboot_cpuid(0, &a, &b, &c, &d);
	/* "AuthenticAMD" */
	return b == 0x68747541 && d == 0x69746e65 && c == 0x444d4163;
}

/* VMX root mode ignores INIT, and a processor in it would hang the reset;
 * SVM's global interrupt flag would hold back the NMI of a shoot-down. */
extern "C" void cpu_emergency_disable_virtualization(void)
{
	unsigned int a, b, c, d;
	unsigned long flags;

	reboot_cpuid(1, &a, &b, &c, &d);
	if ((c & CPUID_1_ECX_VMX) && (reboot_read_cr4() & X86_CR4_VMXE_BIT)) {
		local_irq_save(flags);
		asm volatile("vmxoff" : : : "cc", "memory");
		reboot_write_cr4(reboot_read_cr4() & ~X86_CR4_VMXE_BIT);
		local_irq_restore(flags);
	}

	if (!cpu_is_amd())
		return;
	reboot_cpuid(0x80000000, &a, &b, &c, &d);
	if (a <= 0x80000009)
		return;
	reboot_cpuid(0x80000001, &a, &b, &c, &d);
	if (!(c & CPUID_80000001_ECX_SVM))
		return;
	reboot_wrmsr(MSR_VM_HSAVE_PA, 0);
	u64 efer = reboot_rdmsr(MSR_EFER);
	if (efer & EFER_SVME) {
		asm volatile("stgi" : : : "memory");
		reboot_wrmsr(MSR_EFER, efer & ~EFER_SVME);
	}
}

/* Board-specific preparation before the keyboard reset: none here. */
extern "C" void mach_reboot_fixups(void)
{
}

/* Waits until the keyboard controller accepts a command, or gives up. */
static void kb_wait(void)
{
	for (int i = 0; i < 0x10000; i++) {
		if ((inb(KBD_STATUS_PORT) & KBD_STAT_IBF) == 0)
			break;
		udelay(2);
	}
}

/* The BIOS restart jumps to the real-mode code of the trampoline.
 * Temporary: that code comes with the real-mode set-up; until then this
 * returns and the cascade goes on. */
extern "C" void machine_real_restart(unsigned int type)
{
}

/* Disables virtualisation on this processor; stopping the others by NMI
 * comes with the NMI shoot-down (one processor runs until then). */
static void emergency_vmx_disable_all(void)
{
	local_irq_disable();
	cpu_emergency_disable_virtualization();
}

static void native_machine_emergency_restart(void)
{
	enum reboot_type configured = reboot_type;
	bool kbd_retried = false;

	if (reboot_emergency)
		emergency_vmx_disable_all();

	/* Tell the BIOS whether to skip its memory test. */
	*(volatile u16 *)__va(BIOS_WARM_BOOT_FLAG) =
		reboot_mode == REBOOT_WARM ? BIOS_WARM_BOOT_MAGIC : 0;

	for (;;) {
		switch (reboot_type) {
		case BOOT_ACPI:
			/* The ACPI reset register comes with ACPI. */
			reboot_type = BOOT_KBD;
			break;

		case BOOT_KBD:
			mach_reboot_fixups();
			for (int i = 0; i < 10; i++) {
				kb_wait();
				udelay(50);
				outb(KBD_CMD_RESET, KBD_STATUS_PORT);
				udelay(50);
			}
			if (configured == BOOT_ACPI && !kbd_retried) {
				kbd_retried = true;
				reboot_type = BOOT_ACPI;
			} else {
				reboot_type = BOOT_EFI;
			}
			break;

		case BOOT_EFI:
			/* The EFI reset service comes with EFI runtime services. */
			reboot_type = BOOT_BIOS;
			break;

		case BOOT_BIOS:
			machine_real_restart(0);
			reboot_type = BOOT_CF9_SAFE;
			break;

		case BOOT_CF9_FORCE:
			port_cf9_safe = true;
			fallthrough;
		case BOOT_CF9_SAFE:
			if (port_cf9_safe) {
				u8 reboot_code = reboot_mode == REBOOT_WARM ? 0x06 : 0x0e;
				u8 cf9 = inb(PCI_RESET_PORT) & ~reboot_code;

				outb(cf9 | 2, PCI_RESET_PORT);	/* request a hard reset */
				udelay(50);
				outb(cf9 | reboot_code, PCI_RESET_PORT);	/* and do it */
				udelay(50);
			}
			reboot_type = BOOT_TRIPLE;
			break;

		case BOOT_TRIPLE:
			/* A breakpoint with no table to deliver it through
			 * faults twice and shuts the processor down. */
			idt_invalidate(nullptr);
			asm volatile("int3");
			reboot_type = BOOT_KBD;
			break;

		default:
			reboot_type = BOOT_KBD;
			break;
		}
	}
}

/*
 * Machines whose restart only works by one particular method.  Every
 * matching row applies, in table order; a row that finds its method
 * already chosen stays silent.
 */
static int set_reboot_method(const struct dmi_system_id *d, enum reboot_type type,
			     const char *name, const char *plural)
{
	if (reboot_type != type) {
		reboot_type = type;
		pr_info("%s series board detected. Selecting %s-method for reboot%s.\n", d->ident,
			name, plural);
	}
	return 0;
}

static int __init set_acpi_reboot(const struct dmi_system_id *d)
{
	return set_reboot_method(d, BOOT_ACPI, "ACPI", "s");
}

static int __init set_bios_reboot(const struct dmi_system_id *d)
{
	return set_reboot_method(d, BOOT_BIOS, "BIOS", "s");
}

static int __init set_pci_reboot(const struct dmi_system_id *d)
{
	return set_reboot_method(d, BOOT_CF9_FORCE, "PCI", "s");
}

static int __init set_kbd_reboot(const struct dmi_system_id *d)
{
	return set_reboot_method(d, BOOT_KBD, "KBD", "");
}

/* Only where the firmware's runtime services can be called. */
static int __init set_efi_reboot(const struct dmi_system_id *d)
{
	if (efi_runtime_usable())
		return set_reboot_method(d, BOOT_EFI, "EFI", "");
	return 0;
}

#define REBOOT_ROW(fn, id, ...) { .callback = fn, .ident = id, .matches = { __VA_ARGS__ } }
#define SYS(vendor, product) DMI_MATCH(DMI_SYS_VENDOR, vendor), DMI_MATCH(DMI_PRODUCT_NAME, product)
#define BOARD(vendor, name) DMI_MATCH(DMI_BOARD_VENDOR, vendor), DMI_MATCH(DMI_BOARD_NAME, name)

static const struct dmi_system_id reboot_dmi_table[] __initconst = {
	REBOOT_ROW(set_kbd_reboot, "Acer Aspire One A110", SYS("Acer", "AOA110")),
	REBOOT_ROW(set_efi_reboot, "Acer TravelMate X514-51T", SYS("Acer", "TravelMate X514-51T")),
	REBOOT_ROW(set_pci_reboot, "Apple MacBook5", SYS("Apple Inc.", "MacBook5")),
	REBOOT_ROW(set_pci_reboot, "Apple MacBook6,1", SYS("Apple Inc.", "MacBook6,1")),
	REBOOT_ROW(set_pci_reboot, "Apple MacBookPro5", SYS("Apple Inc.", "MacBookPro5")),
	REBOOT_ROW(set_pci_reboot, "Apple Macmini3,1", SYS("Apple Inc.", "Macmini3,1")),
	REBOOT_ROW(set_pci_reboot, "Apple iMac9,1", SYS("Apple Inc.", "iMac9,1")),
	REBOOT_ROW(set_pci_reboot, "Apple iMac10,1", SYS("Apple Inc.", "iMac10,1")),
	REBOOT_ROW(set_pci_reboot, "ASRock Q1900DC-ITX", BOARD("ASRock", "Q1900DC-ITX")),
	REBOOT_ROW(set_bios_reboot, "ASUS P4S800", BOARD("ASUSTeK Computer INC.", "P4S800")),
	REBOOT_ROW(set_acpi_reboot, "ASUS EeeBook X205TA", SYS("ASUSTeK COMPUTER INC.", "X205TA")),
	REBOOT_ROW(set_acpi_reboot, "ASUS EeeBook X205TAW", SYS("ASUSTeK COMPUTER INC.", "X205TAW")),
	REBOOT_ROW(set_pci_reboot, "Certec BPC600", SYS("Certec", "BPC600")),
	REBOOT_ROW(set_bios_reboot, "Dell DXP061", SYS("Dell Inc.", "Dell DXP061")),
	REBOOT_ROW(set_bios_reboot, "Dell E520", SYS("Dell Inc.", "Dell DM061")),
	REBOOT_ROW(set_pci_reboot, "Dell Latitude E5410", SYS("Dell Inc.", "Latitude E5410")),
	REBOOT_ROW(set_pci_reboot, "Dell Latitude E5420", SYS("Dell Inc.", "Latitude E5420")),
	REBOOT_ROW(set_pci_reboot, "Dell Latitude E6320", SYS("Dell Inc.", "Latitude E6320")),
	REBOOT_ROW(set_pci_reboot, "Dell Latitude E6420", SYS("Dell Inc.", "Latitude E6420")),
	REBOOT_ROW(set_bios_reboot, "Dell OptiPlex 330", SYS("Dell Inc.", "OptiPlex 330"),
		   DMI_MATCH(DMI_BOARD_NAME, "0KP561")),
	REBOOT_ROW(set_bios_reboot, "Dell OptiPlex 360", SYS("Dell Inc.", "OptiPlex 360"),
		   DMI_MATCH(DMI_BOARD_NAME, "0T656F")),
	REBOOT_ROW(set_bios_reboot, "Dell OptiPlex 745", SYS("Dell Inc.", "OptiPlex 745")),
	REBOOT_ROW(set_bios_reboot, "Dell OptiPlex 745", SYS("Dell Inc.", "OptiPlex 745"),
		   DMI_MATCH(DMI_BOARD_NAME, "0MM599")),
	REBOOT_ROW(set_bios_reboot, "Dell OptiPlex 745", SYS("Dell Inc.", "OptiPlex 745"),
		   DMI_MATCH(DMI_BOARD_NAME, "0KW626")),
	REBOOT_ROW(set_bios_reboot, "Dell OptiPlex 760", SYS("Dell Inc.", "OptiPlex 760"),
		   DMI_MATCH(DMI_BOARD_NAME, "0G919G")),
	REBOOT_ROW(set_pci_reboot, "Dell OptiPlex 990 BIOS A0x", SYS("Dell Inc.", "OptiPlex 990"),
		   DMI_MATCH(DMI_BIOS_VERSION, "A0")),
	REBOOT_ROW(set_bios_reboot, "Dell PowerEdge 300",
		   SYS("Dell Computer Corporation", "PowerEdge 300/")),
	REBOOT_ROW(set_bios_reboot, "Dell PowerEdge 1300",
		   SYS("Dell Computer Corporation", "PowerEdge 1300/")),
	REBOOT_ROW(set_bios_reboot, "Dell PowerEdge 2400",
		   SYS("Dell Computer Corporation", "PowerEdge 2400")),
	REBOOT_ROW(set_pci_reboot, "Dell PowerEdge C6100", SYS("Dell", "C6100")),
	REBOOT_ROW(set_pci_reboot, "Dell Precision M6600", SYS("Dell Inc.", "Precision M6600")),
	REBOOT_ROW(set_bios_reboot, "Dell Precision T5400",
		   SYS("Dell Inc.", "Precision WorkStation T5400")),
	REBOOT_ROW(set_bios_reboot, "Dell Precision T7400",
		   SYS("Dell Inc.", "Precision WorkStation T7400")),
	REBOOT_ROW(set_bios_reboot, "Dell XPS710", SYS("Dell Inc.", "Dell XPS710")),
	REBOOT_ROW(set_acpi_reboot, "Dell OptiPlex 7450 AIO", SYS("Dell Inc.", "OptiPlex 7450 AIO")),
	REBOOT_ROW(set_bios_reboot, "HP Compaq Laptop", SYS("Hewlett-Packard", "HP Compaq")),
	REBOOT_ROW(set_pci_reboot, "Zotac ZBOX CI327 nano", SYS("NA", "ZBOX-CI327NANO-GS-01")),
	REBOOT_ROW(set_bios_reboot, "Sony VGN-Z540N", SYS("Sony Corporation", "VGN-Z540N")),
	{}
};
static_assert(ARRAY_SIZE(reboot_dmi_table) == 38 + 1, "38 machines and the end marker");

#undef BOARD
#undef SYS
#undef REBOOT_ROW

/* The machine table applies only while no "reboot=" option chose for
 * itself; without a matching row, firmware that demands EFI restarts gets
 * them when the runtime services can be called. */
static int __init reboot_init(void)
{
	if (!reboot_default)
		return 0;
	if (!dmi_check_system(reboot_dmi_table) && efi_reboot_required() && efi_runtime_usable())
		reboot_type = BOOT_EFI;
	return 0;
}
core_initcall(reboot_init);

static void native_machine_shutdown(void)
{
	/* Interrupt controllers, other processors, the HPET and the IOMMU
	 * are quiesced here once they exist. */
	local_irq_disable();
}

static void native_machine_restart(char *cmd)
{
	pr_notice("machine restart\n");
	if (!reboot_force)
		machine_shutdown();
	reboot_emergency = 0;
	machine_ops.emergency_restart();
}

static void native_machine_halt(void)
{
	machine_shutdown();
	for (;;)
		halt();
}

static void native_machine_power_off(void)
{
	if (!pm_power_off)
		return;
	if (!reboot_force)
		machine_shutdown();
	pm_power_off();
}

/* Saving the processors' state for a crash kernel comes with kexec. */
extern "C" void native_machine_crash_shutdown(struct pt_regs *regs)
{
}

extern "C" {
struct machine_ops machine_ops = {
	.restart = native_machine_restart,
	.halt = native_machine_halt,
	.power_off = native_machine_power_off,
	.shutdown = native_machine_shutdown,
	.crash_shutdown = native_machine_crash_shutdown,
	.emergency_restart = native_machine_emergency_restart,
};

void machine_restart(char *cmd)
{
	machine_ops.restart(cmd);
}

void machine_halt(void)
{
	(*machine_ops.halt)();
}

void machine_power_off(void)
{
	machine_ops.power_off();
}

void machine_shutdown(void)
{
	machine_ops.shutdown();
}

void machine_emergency_restart(void)
{
	reboot_emergency = 1;
	machine_ops.emergency_restart();
}

/* A processor that lost the panic race while in an NMI: it waits for the
 * shoot-down that stops it (one processor runs until that exists). */
void nmi_panic_self_stop(struct pt_regs *regs)
{
	for (;;)
		cpu_relax();
}
}
