/* The early pass over the command line: the boot options marked early are
 * handled from architecture set-up, before allocators and consoles exist.
 * Runs on the boot processor alone. */
#include <asm/setup.h>
#include <tarel/init.h>
#include <tarel/moduleparam.h>
#include <tarel/printk.h>
#include <tarel/string.h>

extern "C" int __init do_early_param(char *param, char *val, const char *unused, void *arg)
{
	for (const struct obs_kernel_param *p = __setup_start; p < __setup_end; p++) {
		/* "console=" also reaches the early console's own option. */
		if ((p->early && parameq(param, p->str)) ||
		    (strcmp(param, "console") == 0 && strcmp(p->str, "earlycon") == 0)) {
			/* A row without handler is an obsolete option. */
			if (p->setup_func && p->setup_func(val) != 0)
				pr_warn("Malformed early option '%s'\n", param);
		}
	}
	/* The early pass never reports an error. */
	return 0;
}

extern "C" void __init parse_early_options(char *cmdline)
{
	(void)parse_args("early options", cmdline, nullptr, 0, 0, 0, nullptr, do_early_param);
}

/* Called from architecture set-up and again from start_kernel, where it has
 * no effect any more. */
extern "C" void __init parse_early_param(void)
{
	static bool done __initdata;
	/* The parser writes NULs into its input: work on a copy. */
	static char tmp_cmdline[COMMAND_LINE_SIZE] __initdata;

	if (done)
		return;

	(void)strscpy(tmp_cmdline, boot_command_line, COMMAND_LINE_SIZE);
	parse_early_options(tmp_cmdline);
	done = true;
}
