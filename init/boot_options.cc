/* The boot pass over the command line: every word that no built-in
 * parameter claims is offered to the boot option table, then becomes an
 * environment variable or an argument of the first user program.  Also the
 * options of the start-up code itself. */

#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/init_args.h>
#include <tarel/kernel.h>
#include <tarel/kstrtox.h>
#include <tarel/moduleparam.h>
#include <tarel/printk.h>
#include <tarel/string.h>

extern "C" {
const char *argv_init[MAX_INIT_ARGS + 2] = { "init", nullptr };
const char *envp_init[MAX_INIT_ENVS + 2] = { "HOME=/", "TERM=tarel", nullptr };
const char *panic_later, *panic_param;
char *execute_command;
char *ramdisk_execute_command;
unsigned int reset_devices;
bool rodata_enabled = true;
}

/* The parser split name=value (and name="value") with NUL bytes: put the
 * word back together as it stood on the command line. */
extern "C" int repair_env_string(char *param, char *val, const char *unused, void *arg)
{
	if (val) {
		size_t len = strlen(param);
		if (val == param + len + 1) {
			val[-1] = '=';
		} else if (val == param + len + 2) {
			/* Quoted: the opening quote sits between '=' and the value. */
			val[-2] = '=';
			memmove(val - 1, val, strlen(val) + 1);
		} else {
			BUG();
		}
	}
	return 0;
}

/* Offers a whole word to the non-early rows; true when one consumed it, or
 * when it names an early option (handled in the early pass). */
extern "C" bool obsolete_checksetup(char *line)
{
	bool had_early_param = false;

	for (const struct obs_kernel_param *p = __setup_start; p < __setup_end; p++) {
		size_t n = strlen(p->str);
		if (!parameqn(line, p->str, n))
			continue;
		if (p->early) {
			if (line[n] == '\0' || line[n] == '=')
				had_early_param = true;
		} else if (!p->setup_func) {
			pr_warn("Parameter %s is obsolete, ignored\n", p->str);
			return true;
		} else if (p->setup_func(line + n)) {
			return true;
		}
	}
	return had_early_param;
}

extern "C" int unknown_bootoption(char *param, char *val, const char *unused, void *arg)
{
	repair_env_string(param, val, unused, nullptr);

	if (obsolete_checksetup(param))
		return 0;

	/* A parameter of a module that is not built in: the module loader
	 * finds it later in the saved command line. */
	char *dot = strchr(param, '.');
	if (dot && (!val || dot < val))
		return 0;

	if (panic_later)
		return 0;

	if (val) {
		/* An environment variable: replaces an entry of the same name. */
		size_t namelen = val - param;
		unsigned int i;
		for (i = 0; envp_init[i]; i++) {
			if (!strncmp(param, envp_init[i], namelen))
				break;
			if (i == MAX_INIT_ENVS) {
				panic_later = "env";
				panic_param = param;
				return 0;
			}
		}
		envp_init[i] = param;
	} else {
		/* An argument of the first user program. */
		unsigned int i;
		for (i = 0; argv_init[i]; i++) {
			if (i == MAX_INIT_ARGS) {
				panic_later = "init";
				panic_param = param;
				return 0;
			}
		}
		argv_init[i] = param;
	}
	return 0;
}

/* A word after "--": an argument of the first user program, whatever it
 * looks like. */
extern "C" int set_init_arg(char *param, char *val, const char *unused, void *arg)
{
	if (panic_later)
		return 0;

	repair_env_string(param, val, unused, nullptr);

	unsigned int i;
	for (i = 0; argv_init[i]; i++) {
		if (i == MAX_INIT_ARGS) {
			panic_later = "init";
			panic_param = param;
			return 0;
		}
	}
	argv_init[i] = param;
	return 0;
}

static int __init set_debug_rodata(char *str)
{
	if (kstrtobool(str, &rodata_enabled))
		pr_warn("Invalid option string for rodata: '%s'\n", str);
	return 1;
}
__setup("rodata=", set_debug_rodata);

/* "init=" and "rdinit=" drop the arguments collected before them. */
static void clear_init_args(void)
{
	for (unsigned int i = 1; i < MAX_INIT_ARGS; i++)
		argv_init[i] = nullptr;
}

static int __init init_setup(char *str)
{
	execute_command = str;
	clear_init_args();
	return 1;
}
__setup("init=", init_setup);

static int __init rdinit_setup(char *str)
{
	ramdisk_execute_command = str;
	clear_init_args();
	return 1;
}
__setup("rdinit=", rdinit_setup);

static int __init set_reset_devices(char *str)
{
	reset_devices = 1;
	return 1;
}
__setup("reset_devices", set_reset_devices);

static int __init debug_kernel(char *str)
{
	console_printk[0] = CONSOLE_LOGLEVEL_DEBUG;
	return 0;
}
early_param("debug", debug_kernel);

static int __init quiet_kernel(char *str)
{
	console_printk[0] = CONSOLE_LOGLEVEL_QUIET;
	return 0;
}
early_param("quiet", quiet_kernel);

static int __init loglevel(char *str)
{
	int newlevel;

	if (!str)
		return -EINVAL;
	/* Only an integer is a log level: without one the early pass reports
	 * the option as malformed. */
	if (get_option(&str, &newlevel)) {
		console_printk[0] = newlevel;
		return 0;
	}
	return -EINVAL;
}
early_param("loglevel", loglevel);
