/* The console registry's side of braille consoles: the braille prefix of
 * "console=", and handing a chosen console to the braille driver. */
#define pr_fmt(fmt) "braille: " fmt

#include <tarel/console.h>
#include <tarel/errno.h>
#include <tarel/printk.h>
#include <tarel/string.h>

#include "braille.h"

int _braille_console_setup(char **str, char **brl_options)
{
	if (!strncmp(*str, "brl,", 4)) {
		*brl_options = (char *)"";
		*str += 4;
	} else if (!strncmp(*str, "brl=", 4)) {
		*brl_options = *str + 4;
		*str = strchr(*brl_options, ',');
		if (!*str) {
			pr_err("need port name after brl=\n");
			return -EINVAL;
		}
		*((*str)++) = 0;
	}
	return 0;
}

int _braille_register_console(struct console *console, struct console_cmdline *c)
{
	if (!c->brl_options)
		return 0;
	console->flags |= CON_BRL;
	return braille_register_console(console, c->index, c->options, c->brl_options);
}

int _braille_unregister_console(struct console *console)
{
	if (!(console->flags & CON_BRL))
		return 0;
	return braille_unregister_console(console);
}
