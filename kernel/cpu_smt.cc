/* SMT control and the global choice of speculation mitigations: the
 * part of processor hot-plug that start-up and the mitigation code need
 * before the hot-plug state machine exists. */
#include <tarel/cpu.h>
#include <tarel/init.h>
#include <tarel/printk.h>
#include <tarel/string.h>

extern "C" {
enum cpuhp_smt_control cpu_smt_control __read_mostly = CPU_SMT_ENABLED;
enum cpu_mitigations cpu_mitigations __read_mostly = CPU_MITIGATIONS_AUTO;

/* Threads per core as the processor identification found them. */
extern int smp_num_siblings;
}

extern "C" void cpu_smt_disable(bool force)
{
	if (cpu_smt_control == CPU_SMT_FORCE_DISABLED || cpu_smt_control == CPU_SMT_NOT_SUPPORTED)
		return;

	if (force) {
		pr_info("SMT: Force disabled\n");
		cpu_smt_control = CPU_SMT_FORCE_DISABLED;
	} else {
		pr_info("SMT: disabled\n");
		cpu_smt_control = CPU_SMT_DISABLED;
	}
}

extern "C" void cpu_smt_check_topology(void)
{
	if (smp_num_siblings <= 1)
		cpu_smt_control = CPU_SMT_NOT_SUPPORTED;
}

static int __init mitigations_parse_cmdline(char *arg)
{
	/* A bare "mitigations" names no choice: reported like any unknown one. */
	if (!arg)
		arg = (char *)"";
	if (!strcmp(arg, "off"))
		cpu_mitigations = CPU_MITIGATIONS_OFF;
	else if (!strcmp(arg, "auto"))
		cpu_mitigations = CPU_MITIGATIONS_AUTO;
	else if (!strcmp(arg, "auto,nosmt"))
		cpu_mitigations = CPU_MITIGATIONS_AUTO_NOSMT;
	else
		pr_crit("Unsupported mitigations=%s, system may still be vulnerable\n", arg);
	return 0;
}
early_param("mitigations", mitigations_parse_cmdline);
